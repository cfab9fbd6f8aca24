// MyApp: installs the image handlers, shows the main window and greets the user.
#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;
};
