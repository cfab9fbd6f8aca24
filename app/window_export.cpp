// WindowExport: one format's files over a series of results.
#include "app/window_export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <wx/filename.h>

#include "io/atomic_file.h"
#include "io/export_coco.h"
#include "io/export_labelmap.h"
#include "io/export_voc.h"
#include "io/export_yolo.h"
#include "io/label_mask.h"

namespace {

// Writes one series of results in one format. Begin makes the folders, Add turns each result into
// a mask of label indices and writes that image's file, and Finish writes what covers the whole
// series, so they must run in that order. COCO differs: Add only collects in m_coco, and Finish
// writes the single file. A failure comes back as a message for the user, an empty string meaning
// success.
bool WriteText(const std::string& path, const std::string& text, std::string* error)
{
    // A short write makes the callback return false. Empty text counts as written, since 0 bytes
    // out of 0 match.
    return io_write_atomically(
        path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
        error);
}

// Makes `path` and the folders above it that are missing.
bool MakeFolders(const std::string& path, std::string* error)
{
    // The search starts at 1 so that a leading slash does not yield an empty first part: "/a/b"
    // makes "/a", then "/a/b".
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = std::strerror(errno);
            return false;
        }
        // EEXIST is also what mkdir reports when a plain file has the name, so the kind is checked
        // here. stat follows links, so a link to a folder passes.
        struct stat st;
        if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *error = "not a folder";
            return false;
        }
        if (at == std::string::npos)
            return true;
    }
}

wxString Failed(const std::string& path, const std::string& error)
{
    return wxString::Format("The file \"%s\" could not be written: %s.",
                            wxString::FromUTF8(path.c_str()), wxString::FromUTF8(error.c_str()));
}

}  // namespace

wxString ExportFormatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::LabelMap: return "label map";
    case ExportFormat::Coco: return "COCO";
    case ExportFormat::Yolo: return "YOLO";
    case ExportFormat::Voc: return "VOC";
    }
    return wxString();
}

bool ParseExportTolerance(const wxString& text, double* tolerance)
{
    // Trim changes the string in place, hence the copy; true trims the right end, false the left.
    const wxString trimmed = wxString(text).Trim(true).Trim(false);
    double value = 0.0;
    // The comparisons are negated so that NaN, for which both are false, is refused. "100" passes,
    // "100.5" and "1,5" do not.
    if (trimmed.empty() || !trimmed.ToCDouble(&value) || !(value >= 0.0) ||
        !(value <= kMaxExportTolerance))
        return false;
    *tolerance = value;
    return true;
}

WindowExport::WindowExport(ExportFormat format, const wxString& out, const LabelSet& labels,
                           int32_t labelCount, const ExportOptions& options)
    : m_format(format),
      m_out(out.fn_str()),
      m_labels(labels),
      m_labelCount(labelCount),
      m_options(options)
{
    // Sub adds its own slash, so "/tmp/out//" becomes "/tmp/out"; a lone "/" is kept.
    while (m_out.size() > 1 && m_out.back() == '/')
        m_out.pop_back();
    if (m_format == ExportFormat::Coco)
        m_coco.reset(new CocoExport(m_labels, m_options.cocoRle, m_options.tolerance));
}

// Defined here because deleting m_coco needs the complete CocoExport, which the header only
// declares.
WindowExport::~WindowExport() = default;

// With an empty `file` this gives the folder itself, without a trailing slash.
std::string WindowExport::Sub(const char* dir, const std::string& file) const
{
    return m_out + "/" + dir + (file.empty() ? "" : "/" + file);
}

wxString WindowExport::Begin()
{
    std::vector<std::string> folders;
    switch (m_format) {
    case ExportFormat::LabelMap: folders = {Sub("labelmap", "")}; break;
    case ExportFormat::Yolo: folders = {Sub("yolo", "")}; break;
    // Only the deepest folders are listed; MakeFolders creates "voc" and "voc/ImageSets" on the
    // way.
    case ExportFormat::Voc:
        folders = {Sub("voc/SegmentationClass", ""), Sub("voc/ImageSets/Segmentation", "")};
        break;
    case ExportFormat::Coco: folders = {m_out}; break;
    }
    std::string error;
    for (const std::string& folder : folders) {
        if (!MakeFolders(folder, &error))
            return wxString::Format("The folder \"%s\" could not be made: %s.",
                                    wxString::FromUTF8(folder.c_str()),
                                    wxString::FromUTF8(error.c_str()));
    }
    return wxString();
}

wxString WindowExport::Add(const wxString& fileName, const uint8_t* result, int32_t width,
                           int32_t height)
{
    const std::string file(fileName.utf8_str());
    // Only the last extension goes: "cat.01.jpg" gives "cat.01". COCO gets the full file name
    // instead.
    const std::string name(wxFileName(fileName).GetName().utf8_str());
    // One byte per pixel, while `result` has three. Widening before the multiplication keeps the
    // product out of 32-bit arithmetic.
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
    io_label_mask_from_result(result, static_cast<int64_t>(mask.size()), m_labelCount, mask.data());
    std::string error;
    std::string path;
    bool ok = true;
    switch (m_format) {
    case ExportFormat::LabelMap:
        path = Sub("labelmap", name + ".png");
        ok = io_export_labelmap(path, mask.data(), width, height, m_labels, &error);
        break;
    case ExportFormat::Voc:
        path = Sub("voc/SegmentationClass", name + ".png");
        ok = io_export_voc_image(path, mask.data(), width, height, &error);
        break;
    case ExportFormat::Yolo:
        path = Sub("yolo", name + ".txt");
        ok = WriteText(path, io_yolo_text(mask.data(), width, height, m_options.tolerance), &error);
        break;
    case ExportFormat::Coco: m_coco->Add(file, mask.data(), width, height); break;
    }
    if (!ok)
        return Failed(path, error);
    // Reached only on success, so an image whose file failed stays out of the VOC image list that
    // Finish writes.
    m_names.push_back(name);
    return wxString();
}

wxString WindowExport::Finish()
{
    std::string error;
    std::string path;
    bool ok = true;
    switch (m_format) {
    case ExportFormat::LabelMap:
        path = Sub("labelmap", "labels.txt");
        ok = io_write_label_set(path, m_labels, &error);
        break;
    case ExportFormat::Voc:
        path = Sub("voc", "labels.txt");
        ok = io_write_label_set(path, io_voc_labels(m_labels), &error);
        // The list is skipped if the labels failed, so `path` still names the file the message is
        // about.
        if (ok) {
            path = Sub("voc/ImageSets/Segmentation", "default.txt");
            ok = WriteText(path, io_voc_image_list(m_names), &error);
        }
        break;
    case ExportFormat::Yolo:
        path = Sub("yolo", "classes.txt");
        ok = WriteText(path, io_yolo_classes(m_labels), &error);
        break;
    case ExportFormat::Coco:
        path = m_out + "/coco.json";
        ok = m_coco->Write(path, &error);
        break;
    }
    return ok ? wxString() : Failed(path, error);
}
