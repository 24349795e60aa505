/*
 * Installs a handler that records each message box call and answers it at once, from the queue
 * first and otherwise by the kind of box, until the destructor puts the previous handler back.
 */
#include "support/MessageBoxes.h"

namespace zytest {

MessageBoxes::MessageBoxes()
{
    m_previous = ui::setMessageBoxHandler([this](const ui::MessageBoxCall &call) {
        m_calls << call;
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return (call.flags & 0xF) == ui::MbYesNo ? int(ui::IdNo) : int(ui::IdOk);
    });
}

MessageBoxes::~MessageBoxes()
{
    ui::setMessageBoxHandler(m_previous);
}

void MessageBoxes::answer(int buttonCode)
{
    m_answers << buttonCode;
}

QStringList MessageBoxes::texts() const
{
    QStringList out;
    for (const auto &c : m_calls)
        out << c.text;
    return out;
}

} // namespace zytest
