#pragma once

#include <QString>

class QWidget;

// The print library's own application object and the caller's (the parent of its windows).
namespace reportview {

QWidget *currentApplication();
void setCurrentApplication(QWidget *application);
void restoreOwnApplication();
void releaseOwnApplication();
QString messageTitle();
// The file a request wrote, for the caller's status strip (rvWrittenFile).
void noteWrittenFile(const QString &path);
QString takeWrittenFile();
// Where the preview's save dialogs start (the user's last file-dialog folder, else the
// documents folder), and keeping the folder of a file chosen there.
QString saveFolder();
void keepSaveFolder(const QString &path);

} // namespace reportview
