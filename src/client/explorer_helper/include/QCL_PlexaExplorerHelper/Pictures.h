// Resource pictures from the skin folders beside the client core, images as
// Base64 JPEG text, resource ids on the clipboard, and the drag-and-drop
// clipboard formats that plug-ins share.
//
// Picture names: a resource type name, then optionally "_" and a signal
// output name and "_" and a third name ("AUDIO"); bitmaps may end in "_PRE"
// and then "_offline". Icons are "skin/icon/<name>.ico", bitmaps
// "skin/bmp/<name>.bmp" beside the client core library.
//
// Pictures and the clipboard need the host's QGuiApplication; without one
// the clipboard functions answer 0 and change nothing. Called on UI threads,
// but the format registry may be used from any thread.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <platform/export.h>

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <string>

class QWidget;

// --- Clipboard formats ------------------------------------------------------------------
// The in-process registry of clipboard formats: one id (from 0xC000) per
// name, the same id for the same name; 0 for an empty name.
PLEXA_API std::uint32_t RegisterClipboardFormatW(const std::wstring &name);
// The MIME type under which data of the format travels in Qt drag and drop
// and on the clipboard; empty for an id never registered.
PLEXA_API std::wstring ClipboardFormatMimeType(std::uint32_t format);
// The format of one kind of dragged data in this process: the name is the
// process id, "." and the GUID's text. The same GUID gives the same format.
PLEXA_EXTERN_C std::uint32_t GetDragDropFormatFromHelper(const GUID &kind);

// --- Pictures -----------------------------------------------------------------------------
// Null icon or image when the name is null or the file is missing.
PLEXA_API QIcon LoadIconFromHelper(const wchar_t *name, const wchar_t *second);
PLEXA_API QIcon LoadVWAIconFromHelper(int type, int signalOutput, bool withOutput);
PLEXA_API QImage LoadBitmapFromHelperEx(const wchar_t *name, const wchar_t *second, const wchar_t *third, bool preview,
                                        bool offline);
PLEXA_API QImage LoadBitmapFromHelper(const wchar_t *name, const wchar_t *second, const wchar_t *third, bool preview);
PLEXA_API QImage LoadTVKBmpFromHelper(int type, int signalOutput, bool withOutput, bool withAudio, bool preview);
PLEXA_API QImage LoadTVKBmpFromHelper2(int type, int signalOutput, bool offline, bool withOutput, bool withAudio,
                                       bool preview);
// Where the pictures are looked for (tests; default: beside the library).
PLEXA_API void SetSkinFolderForTest(const std::wstring &folder);

// --- Base64 images ------------------------------------------------------------------------
// The image as JPEG in standard Base64; out unchanged for a null image.
PLEXA_API void Save2JpegBase64(const QImage *image, std::wstring &out);
// Decodes text (after its first ',' when it has one, as in a data URL) into
// image, which is emptied first. Text whose decoded size would exceed the
// limit is refused before anything is decoded. Images with alpha come out
// premultiplied.
PLEXA_API void LoadImageFromBase64(const wchar_t *text, int length, QImage *image);
// The largest decoded image accepted, bytes (default 32 MiB).
PLEXA_API void SetBase64ImageLimit(std::size_t bytes);

// --- Clipboard ----------------------------------------------------------------------------
// Puts the text on the clipboard (an empty text empties it); 0 without a
// clipboard.
PLEXA_EXTERN_C int CopyToClipboard(QWidget *owner, const wchar_t *text, int length);
PLEXA_API int CopyStrToClipboard(QWidget *owner, const std::wstring &text);
// The resource's oid, with the name flag followed by three tabs and its name.
PLEXA_API void CopyResToClipboard(QWidget *owner, const TVK_RESOURCE *resource, bool withName);
// Appends that text, after "\r\n" when text is not empty.
PLEXA_API void CopyResToString(const TVK_RESOURCE *resource, bool withName, std::wstring &text);
