// Program entry: the toolkit creates MyApp and runs its event loop.
#include "app/my_app.h"

wxIMPLEMENT_APP(MyApp);
