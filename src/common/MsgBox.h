#pragma once

#include <QString>

// The four kinds of message box of the system, all under its fixed title and parented to the
// current application object, so that they are modal over the host's windows after a show
// function.
inline constexpr const char *SystemTitle = "天枢商业信息管理系统";

// Yes and No with the question icon (flags 36): true when the user chose Yes.
bool MsgAsk(const QString &text);
// OK with the information (64), error (16) and warning (48) icons.
void MsgInfo(const QString &text);
void MsgError(const QString &text);
void MsgWarn(const QString &text);

// Shows text under the system title with Windows message-box flags; returns the button code
// (ui::IdOk, ui::IdYes, ...).
int ShowMsgBox(const QString &text, int flags);
