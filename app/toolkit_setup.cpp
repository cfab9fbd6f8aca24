// Toolkit settings made before it starts.
#include "app/toolkit_setup.h"

#include <cstdlib>

void PrepareToolkit()
{
    setenv("GDK_GL", "disable", 0);  // 0: a value the user set wins
}
