#pragma once

#include "entry/Application.h"
#include "support/FakeTools.h"

#include <QStringList>
#include <QWidget>

// The scripted fakes of the grid-tools and print libraries (zytest::FakeTools) with a host
// application object of its own ("hostApplication") current while it lives.
class FakeLibraries : public zytest::FakeTools
{
public:
    FakeLibraries()
    {
        m_host.setObjectName(QStringLiteral("hostApplication"));
        m_previousApplication = CurrentApplication();
        SetCurrentApplication(&m_host);
    }
    ~FakeLibraries() { SetCurrentApplication(m_previousApplication); }

    void scriptGridTool(const QStringList &lines) { script(lines); }
    QWidget *host() { return &m_host; }

private:
    QWidget m_host;
    QWidget *m_previousApplication = nullptr;
};
