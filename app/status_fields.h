// Status-bar fields as wide as the texts they show.
//
// A field is given the width of its widest text plus the bar's own margins,
// measured on the field the bar actually lays out (the last field loses room
// to the size grip), so that the text is drawn whole rather than cut short
// with an ellipsis. The other fields keep their widths.
#pragma once

#include <wx/string.h>

class wxStatusBar;

// Makes field `field` of `bar` wide enough for `widest`.
void FitStatusField(wxStatusBar* bar, int field, const wxString& widest);
