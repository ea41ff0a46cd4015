#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// Photos between files and picture fields: what a file may hold, the size
// a photo is stored at, and writing one out.
namespace ui {

// The box the photograph is drawn in on the page "Info": a larger picture
// is stored scaled down to fit it, as more pixels would never be shown.
inline constexpr QSize kStoredPhotoSize{110, 130};

// The file picker's filters for photos: all three formats first, then each.
QStringList PhotoFileFilters();
// Saving names one format: PNG (lossless) first, then JPEG and BMP.
QStringList PhotoSaveFilters();

// The picture of a JPEG, PNG or BMP file (turned as its camera says);
// throws db::Error with the reason in Norwegian when the file cannot be
// read or holds no picture of those formats.
QImage ReadPhotoFile(const QString& path);

// The image as the field stores it: scaled down, aspect ratio kept, to fit
// kStoredPhotoSize (a smaller one as it is), encoded as PNG.
QByteArray StoredPhoto(const QImage& image);

// Writes the image to path in the format its suffix names (JPEG, BMP, else
// PNG), replacing an older file there; created for the user alone, and a
// link another user planted there is refused. Throws db::Error in Norwegian.
void WritePhotoFile(const QImage& image, const QString& path);

}  // namespace ui
