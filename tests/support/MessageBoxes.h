#pragma once

#include "ui/MessageBox.h"

#include <QList>
#include <QStringList>

namespace zytest {

// Replaces every message box while it lives: answers from a queue (IdYes / IdNo / IdOk; when
// the queue is empty, IdOk for OK boxes and IdNo for Yes/No boxes) and records each call.
class MessageBoxes
{
public:
    MessageBoxes();
    ~MessageBoxes();

    void answer(int buttonCode);      // queue an answer
    QList<ui::MessageBoxCall> calls() const { return m_calls; }
    QStringList texts() const;        // the texts shown, in order
    void clear() { m_calls.clear(); }

private:
    QList<ui::MessageBoxCall> m_calls;
    QList<int> m_answers;
    ui::MessageBoxHandler m_previous;
};

} // namespace zytest
