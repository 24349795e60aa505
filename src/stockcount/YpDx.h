#pragma once

#include <QWidget>

// The stock-count sales mapping list screen: a top-level window owned by the application object
// that was current when it was made, freed when closed. When destroyed it calls the library's
// YpDxCloseProc of the moment (that of the latest ShowYpDx) once.
class TfrmYpDx : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmYpDx(QWidget *owner);
    ~TfrmYpDx() override;
};
