// FolderProject: a folder of photos worked through one at a time. It lists
// the folder's images (by name, digits compared as numbers: "img2" before
// "img10"), keeps which one is open, and keeps each image's strokes and
// result in a sidecar folder of its own inside the photos' folder:
//
//   DIR/.korvalis/NAME.seeds.pgm   the seed map (a trimap: one seed value a pixel)
//   DIR/.korvalis/NAME.result.pgm  the result (one class value a pixel, 0 = none)
//
// NAME is the image's whole file name ("cat.jpg"), so that photos that differ
// only by extension keep files of their own. An image is done when its result
// file exists. Every file is written whole or not at all (io/atomic_file.h).
//
// What is saved when the user leaves an image (next, previous, another
// image, another folder, closing the folder, quitting):
// - the seed map, when it differs from what the image opened with (the
//   sidecar's strokes, or none): an image the user did not touch writes
//   nothing, so a sidecar that could not be read stays as it was;
// - the result, whenever one is shown; when the strokes changed and no
//   result is shown (fewer than two classes), the result file is removed:
//   the image is no longer done.
// A sidecar seed map that cannot be read (damaged, of another size, not a
// seed map) is reported and left alone: the image opens without strokes.
// When the user then paints on that image, the damaged file is first
// renamed to NAME.seeds.pgm.damaged (kept, replacing an older one of that
// name) and the new strokes are saved in its place.
//
// The project shows nothing and knows no window: the frame words its
// outcomes. It works on the Document (app/document.h) the canvas holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "io/label_set.h"

class Document;

// One image of the folder.
struct FolderEntry {
    wxString name;         // file name inside the folder
    bool done = false;     // its result file exists
    bool refused = false;  // the loader refused it (skipped from then on)
    wxString refusal;      // the loader's reason, when refused
};

// Whether `name` is an image file the window opens, by its extension
// (case-insensitive; the types of File > Open image...).
bool IsImageFileName(const wxString& name);

// Orders names as a person would: runs of digits compare by value, the rest
// byte by byte ("img2.png" < "img10.png"); true when a sorts before b.
bool NaturalLess(const wxString& a, const wxString& b);

class FolderProject {
public:
    // The name of the sidecar folder inside the photos' folder.
    static const char* const kSidecarFolder;

    // Lists the images of `dir` (not its subfolders) and which are done, and
    // reads its label set from `dir`/labels.txt when there is one.
    // False, with *error set, when the folder cannot be read, holds no
    // image or a labels.txt with an error (the message names its line); the
    // project is then left as it was.
    bool Open(const wxString& dir, wxString* error);
    bool IsOpen() const { return !m_dir.empty(); }
    const wxString& Dir() const { return m_dir; }
    // The folder's labels: its labels.txt, or the three specified classes.
    const LabelSet& Labels() const { return m_labels; }

    size_t Count() const { return m_entries.size(); }
    const FolderEntry& Entry(size_t index) const { return m_entries[index]; }
    size_t DoneCount() const;
    // "12 of 300 done".
    wxString DoneText() const;
    // The image open now; -1 before the first one opens.
    int Current() const { return m_current; }

    wxString ImagePath(size_t index) const;
    wxString SeedsPath(size_t index) const;
    wxString ResultPath(size_t index) const;
    wxString SidecarDir() const;

    // The next image from `from` in `step` (+1 or -1) that was not refused;
    // -1 when there is none.
    int Neighbour(int from, int step) const;

    // The loader refused image `index`: it is shown as refused and skipped.
    void MarkRefused(size_t index, const wxString& reason);

    // After the document opened image `index`: it becomes the current image
    // and its sidecar strokes, when it has any, replace the (blank) seed
    // layer. Returns an empty string, or the message naming the sidecar file
    // that could not be read (the image then stays without strokes).
    wxString Restore(size_t index, Document& document);

    // Saves the current image's strokes and result as described above.
    // Returns an empty string, or the message naming the file that could not
    // be written (what was on disk stays as it was).
    wxString SaveCurrent(const Document& document);

    // Forgets the folder (nothing is saved: call SaveCurrent first).
    void Close();

private:
    LabelSet m_labels = io_specified_labels();  // the folder's labels.txt, or the specified classes
    wxString m_dir;                             // the photos' folder, without a trailing separator
    std::vector<FolderEntry> m_entries;         // its images, in natural order
    int m_current = -1;                         // the image open now; -1 = none yet
    std::vector<uint8_t> m_openedSeeds;         // the seed map the current image opened with
    bool m_seedsDamaged = false;                // the current image's seed file could not be read
};
