#pragma once

#include <QFrame>
#include <QImage>

class QAction;

#include "db/datasource.h"

namespace ui {

class FieldLink;

// A picture field (JPEG, PNG or BMP data) drawn stretched to the control.
// A click gives it the focus; while it has the focus the paste key (Ctrl+V,
// Shift+Insert) puts the clipboard's image into the field, stored as PNG
// (lossless, and read back whatever format the field held before), after
// putting the table into edit state; the copy key puts the picture on the
// clipboard. Data that is no picture shows nothing.
//
// Its context menu loads a photo from a file (a dropped image file does the
// same), saves the picture to a file and removes it; loading and removing
// only while the table is in edit or insert state, as the fields are edited.
class DBImage : public QFrame {
    Q_OBJECT
    Q_PROPERTY(db::DataSource* dataSource READ dataSource WRITE setDataSource)
    // The field the control shows; a page binder binds every control that names one.
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
  public:
    explicit DBImage(QWidget* parent = nullptr);
    ~DBImage() override;

    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    QString dataField() const;
    void setDataField(const QString& name);

    // What is shown; null when the field holds no readable picture.
    QImage picture() const { return m_picture; }
    void pasteFromClipboard();
    void copyToClipboard() const;
    // The context menu's commands: the file picker, then the field or the file.
    void loadFromFile();
    void saveToFile();
    void removePicture();
    // Loads the picture of that file into the field (the picker's answer, a drop).
    void loadFile(const QString& path);

    QSize sizeHint() const override { return QSize(110, 130); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void reload();
    void updateActions();
    bool changeable() const;
    void store(const QByteArray& bytes);
    FieldLink* m_link;
    QImage m_picture;
    QByteArray m_shownBytes;
    QAction* m_load;
    QAction* m_save;
    QAction* m_remove;
};

}  // namespace ui
