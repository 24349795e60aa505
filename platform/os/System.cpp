#include "os/System.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace os {

QString computerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0)
        return {};
    name[HOST_NAME_MAX] = '\0';
    return QString::fromLocal8Bit(name);
}

QString workingDirectory()
{
    // glibc allocates a buffer of the size the path needs.
    char *path = ::getcwd(nullptr, 0);
    if (!path)
        return {};
    const QString result = QFile::decodeName(path);
    std::free(path);
    return result;
}

} // namespace os
