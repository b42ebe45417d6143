// The class library stand-in: one include for the code above it.
#pragma once

#include "AfxColl.h"
#include "AfxException.h"
#include "AfxFile.h"
#include "AfxString.h"
#include "KernelObject.h"
#include "AfxStringTable.h"
#include "AfxSync.h"
#include "WinError.h"
#include "WinTypes.h"
