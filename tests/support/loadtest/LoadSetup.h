#pragma once

// zyloadtest's application role: the clients may log in as it.

#include <QString>
#include <QStringList>

namespace zytest {
class TestDatabase;
}

namespace loadtest {

// Makes the application role and an alias "<alias>_app" that logs in as it; checks what the
// role must not be able to do (into *problems). Returns the alias the clients use;
// throws std::exception when a file cannot be written.
QString prepareRole(zytest::TestDatabase &d, const QString &role, const QString &dir,
                    QStringList *problems);

} // namespace loadtest
