// The system's resources, one file each: the main form, About box and information box
// templates, the menu bar and its accelerators, and the two icons. TqwfindResources() hands them
// out as one set.
#pragma once

#include "platform/win.h"

extern const plat::DlgTemplate dlgMainForm;             // "MAINFORM"
extern const plat::DlgTemplate dlgAboutBox;             // "DBABOUTBOX"
extern const plat::DlgTemplate dlgInfoBox;              // "INFOBOX"
extern const plat::MenuTemplate menuMenuTag;            // "MenuTag"
extern const plat::AccelTemplate accelMenuAccelerators; // "MenuAccelerators"
extern const plat::IconTemplate iconMagnify;            // "Magnify": the program's icon
extern const plat::IconTemplate iconRUD;                // "RUD": drawn into the About box
