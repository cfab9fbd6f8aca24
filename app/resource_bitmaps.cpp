// Bitmap data lives in resources/*.xpm, compiled in because GTK has no
// resource section to load bitmaps from.
#include "app/resource_bitmaps.h"

#include "apply.xpm"
#include "erase.xpm"
#include "nothing.xpm"
#include "obj1.xpm"
#include "obj2.xpm"
#include "obj3.xpm"

wxBitmap LoadResourceBitmap(ResourceBitmap which)
{
    switch (which) {
    case ResourceBitmap::IDB_OBJ1: return wxBitmap(obj1_xpm);
    case ResourceBitmap::IDB_OBJ2: return wxBitmap(obj2_xpm);
    case ResourceBitmap::IDB_OBJ3: return wxBitmap(obj3_xpm);
    case ResourceBitmap::IDB_ERASE: return wxBitmap(erase_xpm);
    case ResourceBitmap::IDB_APPLY: return wxBitmap(apply_xpm);
    case ResourceBitmap::IDB_NOTHING: return wxBitmap(nothing_xpm);
    }
    return wxNullBitmap;
}
