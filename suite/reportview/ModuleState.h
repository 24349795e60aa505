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
// Where the preview's save dialogs start: the folder saved in last, else the documents folder.
QString saveFolder();

} // namespace reportview
