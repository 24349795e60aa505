/*
 * Relays one data set's signals as its own, so that listeners stay connected while the set behind
 * them is exchanged; setDataSet() cuts the old set's links before it makes new ones.
 */
#include "db/DataSource.h"

#include "db/DataSet.h"

namespace db {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{ }

void DataSource::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // Without this the old set would go on firing dataChanged() here, and its destroyed() would
    // clear the pointer to the new set.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &DataSet::opened, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::closed, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::rowsReset, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::rowChanged, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::rowRemoved, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::rowsAppended, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::cursorMoved, this, &DataSource::dataChanged);
        connect(dataSet, &DataSet::stateChanged, this, &DataSource::stateChanged);
        connect(dataSet, &QObject::destroyed, this, [this] {
            m_dataSet = nullptr;
            Q_EMIT dataSetChanged();
            Q_EMIT dataChanged();
        });
    }
    // Both fire for a null set too.
    Q_EMIT dataSetChanged();
    Q_EMIT dataChanged();
}

DataSet *DataSource::dataSet() const
{
    return m_dataSet;
}

} // namespace db
