#include "entry/LoginContext.h"

#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<os::SharedBlock> &block()
{
    static std::unique_ptr<os::SharedBlock> b;
    return b;
}

const unsigned char *view()
{
    const auto &b = block();
    return b && b->isOpen() ? b->data() : nullptr;
}

QString text(os::loginblock::Field field)
{
    return os::loginblock::readText(view(), field);
}

int number(int offset)
{
    return os::loginblock::readInt(view(), offset);
}

} // namespace

namespace LoginContext {

QString DbPassword()
{
    return text(os::loginblock::DbPassword);
}

QString DbAlias()
{
    return text(os::loginblock::DbAlias);
}

QString UserCode()
{
    return text(os::loginblock::UserCode);
}

QString UserName()
{
    return text(os::loginblock::UserName);
}

QString RightsUserCode()
{
    return text(os::loginblock::RightsUserCode);
}

int QtyDecimals()
{
    return number(os::loginblock::QtyDecimals);
}

int JPriceDecimals()
{
    return number(os::loginblock::JPriceDecimals);
}

int PfPriceDecimals()
{
    return number(os::loginblock::PfPriceDecimals);
}

int HostFlag()
{
    return number(os::loginblock::HostFlag);
}

bool IsMapped()
{
    return view() != nullptr;
}

} // namespace LoginContext

void MapLoginContext()
{
    if (LoginContext::IsMapped())
        return;
    auto b = std::make_unique<os::SharedBlock>();
    if (!b->open(os::loginblock::Name, os::loginblock::Size)) {
        // A block of another user, or one open to others, is named: it is an attack or a
        // mistake someone has to look at.
        if (b->failure() == os::SharedBlock::Failure::Unsafe)
            throw std::runtime_error(b->errorString().toStdString());
        if (b->failure() == os::SharedBlock::Failure::Map)
            throw std::runtime_error("Error Mapping the memory file");
        throw std::runtime_error("Error creating or open memory mapped file");
    }
    // A new object is zero-filled already; the flag is the one field the host may look at.
    if (b->wasCreated())
        os::loginblock::writeInt(b->data(), os::loginblock::HostFlag, 0);
    block() = std::move(b);
}

void UnmapLoginContext()
{
    block().reset();
}
