#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace testsupport {

// One control of a fixed form as the rest of the program and its tests find
// it: by its object name, at its place, with its design text (nullptr: not
// checked). A width or height of 0 is not checked either, for controls sized
// to their text.
struct DesignControl {
    const char* name;
    QRect geometry;
    const char16_t* text = nullptr;
};

struct FormDesign {
    const char* name;  // the form's object name
    QSize size;
    const char16_t* title;
    std::vector<DesignControl> controls;
    // The controls Tab visits, in order.
    std::vector<const char*> tabOrder;
};

// The text a control shows, whatever kind of control it is.
inline QString shownText(const QObject* control) {
    for (const char* property : {"text", "title", "currentText", "plainText"}) {
        const QVariant value = control->property(property);
        if (value.isValid()) return value.toString();
    }
    return QString();
}

inline QStringList tabOrderOf(QWidget* form) {
    QStringList names;
    for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            names << w->objectName();
    }
    return names;
}

// Shows the form as the user sees it and compares it with the design.
inline void expectDesign(QWidget& form, const FormDesign& design) {
    SCOPED_TRACE(design.name);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.objectName(), QString::fromLatin1(design.name));
    EXPECT_EQ(form.size(), design.size);
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the size is fixed";
    EXPECT_EQ(form.windowTitle().toStdString(), QString::fromUtf16(design.title).toStdString());
    for (const DesignControl& c : design.controls) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        if (!w) {
            ADD_FAILURE() << "no control " << c.name;
            continue;
        }
        EXPECT_EQ(w->x(), c.geometry.x()) << c.name;
        EXPECT_EQ(w->y(), c.geometry.y()) << c.name;
        if (c.geometry.width() > 0) {
            EXPECT_EQ(w->width(), c.geometry.width()) << c.name;
        }
        if (c.geometry.height() > 0) {
            EXPECT_EQ(w->height(), c.geometry.height()) << c.name;
        }
        if (c.text) {
            EXPECT_EQ(shownText(w).toStdString(), QString::fromUtf16(c.text).toStdString())
                << c.name;
        }
    }
    QStringList tabOrder;
    for (const char* name : design.tabOrder) tabOrder << QString::fromLatin1(name);
    EXPECT_EQ(tabOrderOf(&form).join(u' ').toStdString(), tabOrder.join(u' ').toStdString());
}

}  // namespace testsupport
