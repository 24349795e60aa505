#pragma once

#include "zyplatform_global.h"

#include <QString>

#include <cstddef>

namespace os {

// A named POSIX shared-memory object of a fixed size, mapped read-write (it carries the login
// block from the host to the system). The name gets the prefix $ZY_SHM_NAMESPACE when that is
// set, so parallel tests never meet, and the user id as suffix: like a Windows session's local
// names, one user's objects never meet another's (whose 0600 object would otherwise lock
// everyone else out).
// Objects created here get mode 0600; the one that this object created is removed when it is
// closed. An existing object is used only when it belongs to this process's user and grants
// group and others nothing: another account could otherwise have made it beforehand to read or
// spoil what is written into it.
class ZYPLATFORM_EXPORT SharedBlock
{
public:
    SharedBlock() = default;
    ~SharedBlock(); // close()
    SharedBlock(const SharedBlock &) = delete;
    SharedBlock &operator=(const SharedBlock &) = delete;

    // CreateExclusive fails when the object exists already (the host's block).
    enum class Mode { OpenExisting, OpenOrCreate, CreateExclusive };
    // Returns false with errorString() set when the object can neither be opened nor created
    // (or mapped), or belongs to another user or is open to others.
    bool open(const QString &name, std::size_t size, Mode mode = Mode::OpenOrCreate);
    void close();
    bool isOpen() const { return m_data != nullptr; }
    bool wasCreated() const { return m_created; }

    // Which step a failed open() stopped at: the object could not be opened or created, it
    // could not be sized or mapped, or it was refused (another owner, open to others).
    enum class Failure { None, OpenOrCreate, Map, Unsafe };
    Failure failure() const { return m_failure; }

    unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    QString errorString() const { return m_error; }
    QString systemName() const { return m_systemName; } // "/" prefix name "." uid

    static QString systemNameFor(const QString &name);

private:
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    bool m_created = false;
    Failure m_failure = Failure::None;
    QString m_systemName;
    QString m_error;
};

} // namespace os
