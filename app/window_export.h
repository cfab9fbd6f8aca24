// WindowExport: the window's exports of segmentation results in the formats
// training code reads (io/export_*.h), into a folder the user chose, in the
// layout korvalis-segment writes under -o DIR:
//
//   label map  labelmap/NAME.png (indexed, value = label index) and labelmap/labels.txt
//   COCO       coco.json (one file for every image exported; polygons, or RLE)
//   YOLO       yolo/NAME.txt and yolo/classes.txt
//   VOC        voc/SegmentationClass/NAME.png, voc/ImageSets/Segmentation/default.txt
//              and voc/labels.txt
//
// NAME is the image's file name without its extension. Polygons are traced
// from the result and simplified within the options' tolerance. Every file
// is written whole or not at all (io/atomic_file.h). No window is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "io/label_set.h"

class CocoExport;

enum class ExportFormat { LabelMap = 0, Coco = 1, Yolo = 2, Voc = 3 };

// The polygon tolerance of the window's exports at start, in pixels, and
// the largest the user may set (as korvalis-segment --tolerance).
constexpr double kExportTolerance = 1.0;
constexpr double kMaxExportTolerance = 100.0;

// What the user chose for the exports of a session.
struct ExportOptions {
    double tolerance = kExportTolerance;  // polygon simplification, pixels, 0..kMaxExportTolerance
    bool cocoRle = false;  // COCO segmentations as RLE for every instance, not polygons
};

// Reads a tolerance the user typed: a number of pixels 0 to
// kMaxExportTolerance (a decimal point, never a comma). False, *tolerance
// untouched, for anything else.
bool ParseExportTolerance(const wxString& text, double* tolerance);

// The format's name for the user: "label map", "COCO", "YOLO", "VOC".
wxString ExportFormatName(ExportFormat format);

class WindowExport {
public:
    // An export of `format` under the folder `out`, of results segmented into
    // `labels` (label_count 0 for the three specified classes).
    WindowExport(ExportFormat format, const wxString& out, const LabelSet& labels,
                 int32_t labelCount, const ExportOptions& options = ExportOptions());
    ~WindowExport();
    WindowExport(const WindowExport&) = delete;
    WindowExport& operator=(const WindowExport&) = delete;

    // Each returns an empty string, or the message naming what could not be
    // written (nothing more should then be added).
    // Makes the format's folders.
    wxString Begin();
    // The files of one image: `fileName` is the image's file name, `result`
    // its rendered result (width x height pixels of 3 equal bytes).
    wxString Add(const wxString& fileName, const uint8_t* result, int32_t width, int32_t height);
    // The files written once, over every image added.
    wxString Finish();

private:
    std::string Sub(const char* dir, const std::string& file) const;

    ExportFormat m_format;
    std::string m_out;                   // the chosen folder
    LabelSet m_labels;                   // the results' labels
    int32_t m_labelCount;                // 0: the three specified classes
    ExportOptions m_options;             // tolerance, COCO's encoding
    std::vector<std::string> m_names;    // NAME of every image added, in order
    std::unique_ptr<CocoExport> m_coco;  // COCO only: the images so far
};
