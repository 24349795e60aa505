/*
 * Shows the suite's message boxes: each wrapper picks buttons and icon, and ShowMsgBox adds the
 * title and the application object. Any answer but Yes makes MsgAsk return false.
 */
#include "common/MsgBox.h"

#include "entry/Application.h"
#include "ui/MessageBox.h"

int ShowMsgBox(const QString &text, int flags)
{
    return ui::messageBox(CurrentApplication(), text, QString::fromUtf8(SystemTitle), flags);
}

bool MsgAsk(const QString &text)
{
    return ShowMsgBox(text, ui::MbYesNo | ui::MbIconQuestion) == ui::IdYes;
}

void MsgInfo(const QString &text)
{
    ShowMsgBox(text, ui::MbIconInformation);
}

void MsgError(const QString &text)
{
    ShowMsgBox(text, ui::MbIconError);
}

void MsgWarn(const QString &text)
{
    ShowMsgBox(text, ui::MbIconWarning);
}
