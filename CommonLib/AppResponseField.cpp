/*
 * Gives the response field its virtual destructor, defined once here, out of line.
 */
#include "AppResponseField.h"

CAppResponseField::~CAppResponseField() = default;
