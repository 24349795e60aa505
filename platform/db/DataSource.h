#pragma once

#include "zyplatform_global.h"

#include <QObject>
#include <QPointer>

namespace db {

class DataSet;

// Links a data set to grids and actions. dataChanged() fires when the set is opened, closed,
// changed or scrolled; stateChanged() when editing starts or ends.
class ZYPLATFORM_EXPORT DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const;

Q_SIGNALS:
    void dataSetChanged();
    void dataChanged();
    void stateChanged();

private:
    QPointer<DataSet> m_dataSet;
};

} // namespace db
