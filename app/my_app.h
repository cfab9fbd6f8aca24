// MyApp: installs the image handlers, shows the main window and greets the user.
#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
public:
    // Prepares the toolkit (app/toolkit_setup.h) before it starts.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
};
