#include "db/connection.h"

namespace db {

QString Dialect::quote(const QString& identifier) {
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

Rows Connection::queryRecords(const QString& sql, const QVariantList& params, int leading,
                              const QList<FieldType>& types) {
    Rows rows = query(sql, params);
    for (QVariantList& row : rows) {
        for (qsizetype i = 0; i < types.size() && leading + i < row.size(); ++i) {
            row[leading + i] = dialect().fromStorage(types[i], row[leading + i]);
        }
    }
    return rows;
}

namespace {
class DecodedRows final : public RowSet {
  public:
    explicit DecodedRows(Rows rows) : m_rows(std::move(rows)) {}
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    qint64 integer(int row, int column) const override {
        return m_rows[row].value(column).toLongLong();
    }
    QVariant value(int row, int column) const override { return m_rows[row].value(column); }

  private:
    Rows m_rows;
};
}  // namespace

std::shared_ptr<const RowSet> Connection::queryRowSet(const QString& sql,
                                                      const QVariantList& params, int leading,
                                                      const QList<FieldType>& types) {
    return std::make_shared<DecodedRows>(queryRecords(sql, params, leading, types));
}

}  // namespace db
