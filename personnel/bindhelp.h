#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "db/datasource.h"

namespace personnel {

// Collects the bound controls of a window or frame, so they can be given
// their data source once the data module exists.
class Binder {
public:
    template <typename Control>
    Control* bind(Control* control, const QString& field) {
        control->setDataField(field);
        m_binders.push_back([control](db::DataSource* source) { control->setDataSource(source); });
        return control;
    }
    // A control bound to the data source as a whole (grid, navigator).
    template <typename Control>
    Control* bindSource(Control* control) {
        m_binders.push_back([control](db::DataSource* source) { control->setDataSource(source); });
        return control;
    }
    void attach(db::DataSource* source) const {
        for (const auto& b : m_binders) b(source);
    }

private:
    std::vector<std::function<void(db::DataSource*)>> m_binders;
};

}  // namespace personnel
