#pragma once

#include "locations/Labels.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;

// Asks which labels to print and on what: location labels or item labels (all listed rows or the
// marked ones), an A4 sheet with a grid of labels and its margins, or a roll of one label per
// page of a given size; then 预览 or 打印. Owned by the screen that opens it.
class TfrmPrnLabels : public QDialog
{
    Q_OBJECT
public:
    enum Choice { Cancelled = 0, Preview = 1, Print = 2 };

    explicit TfrmPrnLabels(QWidget *parent);

    void setSettings(const LabelSettings &settings);
    LabelSettings settings() const;
    // The sheet grids offered, "columns x rows".
    static QStringList gridChoices();

    QRadioButton *rbLocation = nullptr;
    QRadioButton *rbItem = nullptr;
    QCheckBox *chkMarked = nullptr;
    QRadioButton *rbSheet = nullptr;
    QComboBox *cmbGrid = nullptr;
    QDoubleSpinBox *spnMarginX = nullptr;
    QDoubleSpinBox *spnMarginY = nullptr;
    QRadioButton *rbRoll = nullptr;
    QDoubleSpinBox *spnWidth = nullptr;
    QDoubleSpinBox *spnHeight = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void followChoices();
};
