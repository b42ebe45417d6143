// String table ids of ZarnInstall.
#pragma once

#define IDP_SOCKETS_INIT_FAILED 101
