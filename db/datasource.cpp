/*
 * Moves an observer between tables: it leaves the old one, joins the new one, then signals, so
 * slots already see the new table.
 */
#include "db/datasource.h"

#include "db/table.h"

namespace db {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource() {
    if (m_table) m_table->detach(this);
}

void DataSource::setTable(Table* table) {
    if (m_table == table) return;
    if (m_table) m_table->detach(this);
    m_table = table;
    if (m_table) m_table->attach(this);
    emit dataChanged();
    emit recordChanged();
}

}  // namespace db
