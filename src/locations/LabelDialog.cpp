/*
 * Builds the label dialog and converts between its controls and a LabelSettings value. The
 * constructor creates the controls, connects the radio buttons and loads default settings. A
 * caller then puts its stored settings in, runs the dialog and reads the result back. Which
 * controls are enabled depends only on the two radio pairs and is worked out afresh after each
 * change.
 */
#include "locations/LabelDialog.h"

#include "locations/CountSheetDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmPrnLabels::TfrmPrnLabels(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrnLabels"));
    setWindowTitle(QStringLiteral("打印标签"));
    auto *layout = new QVBoxLayout(this);
    // Sets the object name and returns the same pointer with its own type, so that a widget can be
    // created, named and assigned in one expression.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    auto *what = new QGroupBox(QStringLiteral("标签"), this);
    auto *whatLayout = new QVBoxLayout(what);
    rbLocation = named(new QRadioButton(QStringLiteral("货位标签（所选货位下的末级货位）"), what),
                       "rbLocation");
    rbItem = named(new QRadioButton(QStringLiteral("商品标签（列表中的商品）"), what), "rbItem");
    chkMarked = named(new QCheckBox(QStringLiteral("只打印标记的行"), what), "chkMarked");
    whatLayout->addWidget(rbLocation);
    whatLayout->addWidget(rbItem);
    whatLayout->addWidget(chkMarked);
    // The group is exclusive, so checking one button unchecks the other. setSettings relies on
    // this, as it only ever checks a button.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(rbLocation);
    kinds->addButton(rbItem);
    layout->addWidget(what);

    auto *paper = new QGroupBox(QStringLiteral("纸张"), this);
    auto *form = new QFormLayout(paper);
    rbSheet = named(new QRadioButton(QStringLiteral("A4 标签纸"), paper), "rbSheet");
    cmbGrid = named(new QComboBox(paper), "cmbGrid");
    cmbGrid->addItems(gridChoices());
    // Values have one decimal, so 12.34 mm is held as 12.3. The ranges passed below equal the
    // limits LoadLabelSettings applies; change both together, or stored values will be cut
    // differently on loading and on display.
    const auto spin = [&](const char *name, double low, double high) {
        auto *s = named(new QDoubleSpinBox(paper), name);
        s->setRange(low, high);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
        return s;
    };
    spnMarginX = spin("spnMarginX", 0, 50);
    spnMarginY = spin("spnMarginY", 0, 50);
    rbRoll = named(new QRadioButton(QStringLiteral("卷式标签（每页一张）"), paper), "rbRoll");
    spnWidth = spin("spnWidth", 20, 200);
    spnHeight = spin("spnHeight", 15, 200);
    form->addRow(rbSheet);
    form->addRow(QStringLiteral("每页（列 x 行）："), cmbGrid);
    form->addRow(QStringLiteral("左右边距："), spnMarginX);
    form->addRow(QStringLiteral("上下边距："), spnMarginY);
    form->addRow(rbRoll);
    form->addRow(QStringLiteral("标签宽度："), spnWidth);
    form->addRow(QStringLiteral("标签高度："), spnHeight);
    auto *papers = new QButtonGroup(this);
    papers->addButton(rbSheet);
    papers->addButton(rbRoll);
    layout->addWidget(paper);

    AddPrintChoiceButtons(this, layout, btnPreview, btnPrint, btnCancel);

    // Switching within a pair emits toggled from both buttons, so followChoices runs twice. That
    // does no harm, because it derives everything from the current state.
    for (QRadioButton *b : {rbLocation, rbItem, rbSheet, rbRoll})
        connect(b, &QRadioButton::toggled, this, [this] { followChoices(); });
    // Loading the defaults leaves one button of each pair checked and sets the enabled state, even
    // if the caller never calls setSettings.
    setSettings(LabelSettings());
}

QStringList TfrmPrnLabels::gridChoices()
{
    // The text is both what the user sees and what settings() parses, so each entry must keep the
    // form columns, a small "x", rows. "3x8" means 24 labels on a page.
    return {QStringLiteral("2x5"), QStringLiteral("2x7"),  QStringLiteral("3x7"),
            QStringLiteral("3x8"), QStringLiteral("3x10"), QStringLiteral("4x10"),
            QStringLiteral("5x13")};
}

void TfrmPrnLabels::setSettings(const LabelSettings &s)
{
    (s.itemLabels ? rbItem : rbLocation)->setChecked(true);
    chkMarked->setChecked(s.markedOnly);
    (s.layout.roll ? rbRoll : rbSheet)->setChecked(true);
    // Three columns and eight rows give "3x8". An unlisted grid has to be added first, because
    // setCurrentText on a combo box that is not editable selects only an existing entry.
    const QString grid = QStringLiteral("%1x%2").arg(s.layout.columns).arg(s.layout.rows);
    if (cmbGrid->findText(grid) < 0)
        cmbGrid->addItem(grid); // a grid stored by hand stays as it was
    cmbGrid->setCurrentText(grid);
    spnMarginX->setValue(s.layout.marginXMm);
    spnMarginY->setValue(s.layout.marginYMm);
    spnWidth->setValue(s.layout.labelWidthMm);
    spnHeight->setValue(s.layout.labelHeightMm);
    // Called directly as well, since toggled is not emitted when the wanted buttons were already
    // checked.
    followChoices();
}

LabelSettings TfrmPrnLabels::settings() const
{
    // Disabled controls are read too, so the roll size survives while a sheet is chosen, and the
    // grid survives while a roll is chosen.
    LabelSettings s;
    s.itemLabels = rbItem->isChecked();
    s.markedOnly = chkMarked->isChecked();
    s.layout.roll = rbRoll->isChecked();
    // "3x8" splits into 3 and 8. A missing or non-numeric part converts to 0 and is raised to 1,
    // so neither count can be zero.
    const QStringList grid = cmbGrid->currentText().split(u'x');
    s.layout.columns = qBound(1, grid.value(0).toInt(), 10);
    s.layout.rows = qBound(1, grid.value(1).toInt(), 20);
    s.layout.marginXMm = spnMarginX->value();
    s.layout.marginYMm = spnMarginY->value();
    s.layout.labelWidthMm = spnWidth->value();
    s.layout.labelHeightMm = spnHeight->value();
    return s;
}

void TfrmPrnLabels::followChoices()
{
    // The mark choice applies to item labels alone. Disabling the box keeps its tick for a later
    // switch back.
    chkMarked->setEnabled(rbItem->isChecked());
    const bool sheet = rbSheet->isChecked();
    // The horizontal margin is left out here because it stays enabled for both kinds of paper.
    cmbGrid->setEnabled(sheet);
    spnMarginY->setEnabled(sheet);
    spnWidth->setEnabled(!sheet);
    spnHeight->setEnabled(!sheet);
}
