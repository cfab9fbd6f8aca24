// The six 32x32 bitmaps compiled into the program.
#pragma once

#include <wx/bitmap.h>

enum class ResourceBitmap {
    IDB_OBJ1,     // motif with the digit 1
    IDB_OBJ2,     // motif with the digit 2
    IDB_OBJ3,     // motif with the digit 3
    IDB_ERASE,    // motif with the letter X
    IDB_APPLY,    // dark green tick
    IDB_NOTHING,  // motif alone on white
};

// Builds the bitmap through the toolkit's XPM reader.
wxBitmap LoadResourceBitmap(ResourceBitmap which);
