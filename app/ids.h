// Command and control identifiers of the main window: plain small integers,
// not the toolkit's predefined identifiers.
#pragma once

enum {
    ID_EXIT = 1,        // File > "&Exit"
    ID_ABOUT = 2,       // File > "&About..."
    ID_OPEN_IMAGE = 3,  // File > "&Open image..."
    ID_LOAD_SEEDS = 4,  // Segmentation > "&Load seed map..."
    ID_SAVE_IMAGE = 5,  // Segmentation > "Save &image..."
    ID_SAVE_SEEDS = 6,  // Segmentation > "&Save seed layer..."
    ID_APPLY = 7,       // Segmentation > "&Apply"
    ID_BEST_SIZE = 8,   // File > "&Best size"
    ID_LAMBDA = 10,     // lambda slider of the toolbar, 0..20
    ID_SIGMA = 11,      // sigma slider of the toolbar, 0..100
    ID_PEN_SIZE = 12,   // pen-size slider of the toolbar
    ID_CRAYON_BACKGROUND = 13,
    ID_CRAYON_FOREGROUND = 14,
    ID_CRAYON_OTHER = 15,
    ID_CRAYON_NONE = 16,
    ID_CRAYON_ERASE = 17,
    ID_SAVE_RESULT = 18,        // Segmentation > "Save &result..."
    ID_UNDO = 19,               // Edit > "&Undo"
    ID_REDO = 20,               // Edit > "&Redo"
    ID_CLEAR_STROKES = 21,      // Edit > "&Clear strokes"
    ID_ERASER = 22,             // Edit > "&Eraser" (check item)
    ID_BRUSH_SMALLER = 23,      // Edit > "S&maller brush"
    ID_BRUSH_LARGER = 24,       // Edit > "&Larger brush"
    ID_COLOUR_SPECIFIED = 25,   // Segmentation > "Colour model" > "Specified" (radio)
    ID_COLOUR_LIKELIHOOD = 26,  // Segmentation > "Colour model" > "Likelihood" (radio)
    ID_REFINE_FIRST = 27,       // Segmentation > "Refine colours" > radio items, in order
    ID_REFINE_LAST = 31,        //   of the passes in kRefineChoices (app/colour_menu.h)
    ID_KEEP_STROKES = 32,       // Segmentation > "Keep every stroke" (check item)
    ID_VIEW_CLASSES = 40,   // View > "&Classes" (radio item; the three views in ResultView order)
    ID_VIEW_OVERLAY = 41,   // View > "&Overlay"
    ID_VIEW_CUTOUT = 42,    // View > "C&utout"
    ID_FIT_TO_SCREEN = 43,  // View > "&Fit to screen"
    ID_ACTUAL_SIZE = 44,    // View > "&Actual size"
    ID_EXPORT_MASK = 45,    // Segmentation > "Export &mask..."
    ID_EXPORT_CUTOUT = 46,  // Segmentation > "Export &cutout..."
    ID_ZOOM_IN = 47,              // View > "Zoom &in" (also + and =)
    ID_ZOOM_OUT = 48,             // View > "Zoom &out" (also -)
    ID_NOTICE_KEEP_STROKES = 49,  // button of the ignored-strokes notice: Keep every stroke on
    ID_RECENT_FIRST = 50,         // File > "Open &Recent" > the files, most recent first
    ID_RECENT_LAST = 58,          //   (as many as kRecentFiles in app/recent_files.h)
    ID_RESULT_OVER_PHOTO = 60,    // View > "&Result over the photo" (check item)
    ID_OPACITY_FIRST = 61,        // View > "Result opacity" > radio items, in order
    ID_OPACITY_LAST = 63,         //   of kOverlayOpacities (app/pane_overlay.h)
    ID_HIDE_STROKES = 64,         // View > "&Hide strokes" (check item)
    ID_BEST_QUALITY = 65,         // Segmentation > "Best quality" (check item: the preset is in force)
    ID_OPEN_FOLDER = 70,          // File > "Open &folder..."
    ID_NEXT_IMAGE = 71,           // File > "&Next image" (also Page Down, the folder's Next button)
    ID_PREVIOUS_IMAGE = 72,       // File > "&Previous image" (also Page Up, its Previous button)
    ID_CLOSE_FOLDER = 73,         // File > "Close fol&der"
    ID_EXPORT_LABELMAP = 74,      // File > "E&xport" > "&Label map...", then in
    ID_EXPORT_COCO = 75,          //   ExportFormat order: "&COCO JSON...",
    ID_EXPORT_YOLO = 76,          //   "&YOLO...",
    ID_EXPORT_VOC = 77,           //   "&VOC..."
    ID_EXPORT_TOLERANCE = 78,     // File > "E&xport" > "Polygon &tolerance..."
    ID_EXPORT_COCO_RLE = 79,      // File > "E&xport" > "COCO as &RLE" (check item)
    ID_LOAD_LABELS = 80,          // Labels > "&Load labels..."
    ID_THREE_CLASSES = 81,        // Labels > "Use the &three classes"
    ID_LABEL_FIRST = 100,         // Labels > one radio item per label of a label set,
    ID_LABEL_LAST = 353,          //   label k at ID_LABEL_FIRST + k - 1 (1 to 9 are its keys)
};
