#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "db/connection.h"
#include "db/session.h"

// Undoing the delete of an employee from the change history: a delete
// leaves one history row per filled field with its last value, so the
// record can be put back from those rows.
namespace data {

struct DeletedEmployee {
    qint64 recordId = 0;  // the id the record had; its history rows carry it
    QString initials;
    QString name;
    QDateTime deletedAt;
    QString deletedBy;
};

// The employees whose record was deleted and has not been restored since,
// newest delete first. Empty when the database has no history.
QList<DeletedEmployee> DeletedEmployees(db::Connection& connection);

// The history table's filter for the rows of one record.
QString HistoryFilterForRecord(qint64 recordId);

struct RestoredEmployee {
    qint64 recordId = 0;  // the new record's id
    QString initials;
    QStringList fields;  // the fields given back their last value
};

// Puts the deleted record back as a new record of the personnel table of
// the database, every field as the delete's history rows hold it, and
// writes the history row "gjenopprettet" in the same transaction. Fields
// whose values the history does not keep (the passwords, and the photo,
// which it records as "(BILDE)") come back empty. Throws db::Error with a Norwegian text
// when the record is not a deleted one or its initials belong to an
// employee again.
RestoredEmployee RestoreDeletedEmployee(db::Session& session, const QString& database,
                                        qint64 deletedId);

}  // namespace data
