#include "ui/MessageBox.h"

#include "ui/Placement.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

namespace ui {

namespace {

// A function-local static exists from its first use, so a handler can be installed even during
// static initialisation.
MessageBoxHandler &handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

struct ButtonCode
{
    QMessageBox::StandardButton button;
    int code;
};

// The buttons of the low nibble, in the order Windows shows them (which MB_DEFBUTTONn counts).
QList<ButtonCode> buttonsOf(int flags)
{
    switch (flags & 0xF) {
    case 1:
        return {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
    case 2:
        return {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
    case 3:
        return {
            {QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
    case MbYesNo:
        return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
    case 5:
        return {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, IdCancel}};
    // Zero and unlisted values give a plain OK box, so the list has at least one button, which
    // showBox() counts on.
    default:
        return {{QMessageBox::Ok, IdOk}};
    }
}

QMessageBox::Icon iconOf(int flags)
{
    switch (flags & 0xF0) {
    case MbIconError:
        return QMessageBox::Critical;
    case MbIconQuestion:
        return QMessageBox::Question;
    case MbIconWarning:
        return QMessageBox::Warning;
    case MbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Windows offers no way out of a Yes/No box (or Abort/Retry/Ignore) but its buttons: Escape
// and the close box do nothing there. QMessageBox would take No as the escape button.
class Box : public QMessageBox
{
public:
    Box(QWidget *parent, bool escapable)
        : QMessageBox(parent)
        , m_escapable(escapable)
    {
        if (!escapable)
            setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The box takes its size here; then it goes to the middle of its screen, not over a
        // parent that may be hidden in a corner.
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            ui::centreOnScreen(this, parentWidget());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_escapable && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!m_escapable && !m_closing) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
    void done(int result) override
    {
        m_closing = true;
        QMessageBox::done(result);
        m_closing = false;
    }

private:
    bool m_escapable;
    bool m_closing = false;
};

int showBox(QWidget *parent, const QString &text, const QString &title, int flags)
{
    const QList<ButtonCode> buttons = buttonsOf(flags);
    bool escapable = false;
    for (const ButtonCode &b : buttons)
        escapable = escapable || b.code == IdCancel;
    // A single button leaves nothing to choose, so Escape may stand for it. OK and Yes/No/Cancel
    // can be escaped, Yes/No cannot.
    escapable = escapable || buttons.size() == 1;

    Box box(parent, escapable);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(iconOf(flags));
    box.setWindowModality(Qt::ApplicationModal);
    QList<QPushButton *> made;
    for (const ButtonCode &b : buttons)
        made << box.addButton(b.button);
    // The digit counts buttons from 0 and is held within the list: 0x100 on a Yes/No box selects
    // No, and 0x200 is brought back to No as well.
    const int defaultIndex = qBound(0, (flags & 0xF00) >> 8, int(made.size()) - 1);
    box.setDefaultButton(made.at(defaultIndex));
    if (escapable) {
        // Cancel comes last in each list that has it, so the last button is the one Escape should
        // press.
        const int cancel = int(buttons.size()) == 1 ? 0 : int(buttons.size()) - 1;
        box.setEscapeButton(made.at(cancel));
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // Both lists were filled in the same order, so a button's position gives its code.
    for (int i = 0; i < made.size(); ++i) {
        if (made.at(i) == clicked)
            return buttons.at(i).code;
    }
    // Closed without a button (only possible where escaping is allowed).
    return buttons.size() == 1 ? buttons.first().code : int(IdCancel);
}

} // namespace

int messageBox(QWidget *parent, const QString &text, const QString &title, int flags)
{
    if (const MessageBoxHandler &handler = handlerSlot())
        return handler(MessageBoxCall {parent, text, title, flags});
    return showBox(parent, text, title, flags);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is handed back so the caller can reinstall it later; setting an empty one
    // brings the real box back.
    MessageBoxHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

} // namespace ui
