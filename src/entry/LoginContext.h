#pragma once

#include <QString>

// The login block that the host fills (os::loginblock holds its layout). Mapped at module
// initialisation; every reader reads the mapped view at every use and never copies the record,
// so a change the host makes is seen at the next use.
namespace LoginContext {

QString DbPassword();
QString DbAlias();
QString UserCode();
QString UserName();
QString RightsUserCode();
int QtyDecimals();
int JPriceDecimals();
int PfPriceDecimals();
int HostFlag();

bool IsMapped();

} // namespace LoginContext

// Opens (or creates, zero-filled, with HostFlag 0) and maps the block "misVirual". Throws
// std::runtime_error "Error creating or open memory mapped file" or "Error Mapping the memory
// file".
void MapLoginContext();
// Unmaps and closes; the block this module created is removed. Never fails.
void UnmapLoginContext();
