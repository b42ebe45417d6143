/*
 * Maps MorlApiStatus values to string resource ids and display texts. kStatuses pairs each status
 * with an id and an English text, and GetMorlApiStatusStringId searches it linearly.
 * AddMorlApiStatusTexts registers every text, plus the unknown-status entry, with a module through
 * AfxAddStrings. GetMorlApiStatusText loads the text for the id from the module given to
 * SetStatusTextModule and formats it with the absolute status value. The module handle is shared
 * state guarded by g_moduleLock; until SetStatusTextModule runs, the loaded text is empty.
 */
#include "StatusTexts.h"

#include <mutex>

#include "AfxStringTable.h"
#include "MswString.h"

namespace {

// One table row: the numeric status, the string resource id its text is registered under, and the
// text itself.
struct StatusRow {
    int status;
    UINT id;
    const char* text;
};

// The lookup is linear, so row order does not affect results, but a repeated status resolves to
// its first row. Ids do not follow the status order (-152 uses 27112, -153 uses 27124, -160 uses
// 27113), so an id cannot be computed from its status. A repeated id would pass two texts with the
// same id to AfxAddStrings.
const StatusRow kStatuses[] = {
    // status, string id, text
    {0, 27103, "The operation completed successfully"},
    {1, 27142, "The operation completed with a warning"},
    {-144, 27104, "No object was found"},
    {-145, 27105, "The object already exists"},
    {-146, 27106, "The object has expired"},
    {-147, 27107, "The object is locked by another client"},
    {-148, 27108, "The object identifier is invalid"},
    {-149, 27109, "The object has no content"},
    {-150, 27110, "The record version is missing or not current"},
    {-151, 27111, "Multiple objects were found"},
    {-152, 27112, "The query for the object is invalid"},
    {-153, 27124, "A date parameter is invalid"},
    {-154, 27125, "A key number is required for the operation"},
    {-155, 27126, "The key identifier is invalid"},
    {-156, 27127, "The key type is invalid"},
    {-157, 27128, "The key length is invalid"},
    {-158, 27129, "The key check value does not match"},
    {-159, 27130, "The key may not be used for this operation"},
    {-160, 27113, "A database error occurred"},
    {-161, 27114, "The database connection could not be opened"},
    {-162, 27115, "The database connection was lost"},
    {-163, 27116, "The database connection lock could not be obtained"},
    {-164, 27117, "The database query is invalid"},
    {-165, 27118, "The database record is locked"},
    {-166, 27119, "The database transaction failed"},
    {-167, 27120, "The database is read-only"},
    {-168, 27121, "A database table is missing"},
    {-169, 27122, "A database column is missing"},
    {-170, 27123, "An internal database error occurred"},
    {-171, 27131, "A required parameter is missing"},
    {-172, 27132, "A parameter is invalid"},
    {-173, 27133, "A parameter is too long"},
    {-174, 27134, "A parameter is too short"},
    {-175, 27135, "A parameter is out of range"},
    {-176, 27136, "A text parameter is not valid"},
    {-177, 27138, "A numeric parameter is not valid"},
    {-178, 27139, "A binary parameter is not valid"},
    {-179, 27140, "A buffer is too small"},
    {-180, 27141, "The package is invalid"},
    {-181, 27143, "The package is too large"},
    {-182, 27144, "The package element type is unknown"},
    {-183, 27145, "The package element length is invalid"},
    {-184, 27146, "The package version is not supported"},
    {-185, 27147, "A package element is missing"},
    {-186, 27148, "The package array is full"},
    {-187, 27149, "The package array index is out of range"},
    {-188, 27150, "The package could not be decoded"},
    {-189, 27151, "The package could not be encoded"},
    {-190, 27152, "The package checksum does not match"},
    {-191, 27153, "The general object is invalid"},
    {-192, 27154, "The general object has no key identifier"},
    {-193, 27155, "The general object key identifier is invalid"},
    {-194, 27156, "The general object key version is invalid"},
    {-195, 27157, "The general object data is too large"},
    {-196, 27158, "The general object data is invalid"},
    {-197, 27159, "The general object filter is invalid"},
    {-198, 27160, "The general object cannot be changed"},
    {-199, 27161, "The general object cannot be deleted"},
    {-200, 27162, "The general object is in use"},
    {-201, 27163, "The general object type is unknown"},
    {-202, 27164, "The general object was changed by another client"},
    {-203, 27165, "The general object owner is invalid"},
    {-204, 27166, "The general object is not active"},
    {-205, 27167, "The general object is already active"},
    {-206, 27168, "The general object date range is invalid"},
    {-207, 27169, "The general object attribute is missing"},
    {-208, 27170, "The general object attribute is invalid"},
    {-209, 27171, "The general object list is too long"},
    {-210, 27172, "The general object list is empty"},
    {-211, 27173, "The client identity is invalid"},
    {-212, 27174, "The client component is unknown"},
    {-213, 27175, "The client machine name is invalid"},
    {-214, 27176, "The client user name is invalid"},
    {-215, 27177, "The client process is unknown"},
    {-216, 27178, "The client session is invalid"},
    {-217, 27179, "The client session has expired"},
    {-218, 27180, "The client session limit was reached"},
    {-219, 27181, "The client is not registered"},
    {-220, 27182, "The client is already registered"},
    {-221, 27183, "The client version is not supported"},
    {-222, 27184, "The client is not permitted to perform the operation"},
    {-223, 27185, "The client request is invalid"},
    {-224, 27186, "The client request is too large"},
    {-225, 27187, "The client request was cancelled"},
    {-226, 27188, "The client request timed out"},
    {-227, 27189, "The client request is not supported"},
    {-228, 27190, "The client request is a duplicate"},
    {-229, 27191, "The client request arrived out of order"},
    {-230, 27192, "The client request could not be queued"},
    {-231, 27193, "The setting is unknown"},
    {-232, 27194, "The setting value is invalid"},
    {-233, 27195, "The setting value is missing"},
    {-234, 27196, "The setting value type does not match"},
    {-235, 27197, "The setting value is too large"},
    {-236, 27198, "The setting cannot be written"},
    {-237, 27199, "The setting cannot be read"},
    {-238, 27200, "The setting is read-only"},
    {-239, 27201, "The setting sub-key is invalid"},
    {-240, 27202, "The setting path is invalid"},
    {-241, 27203, "The service is stopping"},
    {-242, 27204, "The service is starting"},
    {-243, 27205, "The service is busy"},
    {-244, 27206, "The service is not configured"},
    {-245, 27207, "The service configuration is invalid"},
    {-246, 27208, "The service has run out of memory"},
    {-247, 27209, "The service has run out of resources"},
    {-248, 27210, "The service log could not be written"},
    {-249, 27211, "The service licence is invalid"},
    {-250, 27212, "The service licence has expired"},
    {-251, 27213, "The operation is not implemented"},
    {-252, 27214, "The operation is not allowed in this state"},
    {-253, 27215, "The operation was aborted"},
    {-254, 27216, "An unexpected error occurred in the service"},
    {-255, 27217, "An internal error occurred in the service"},
    {-65537, 27218, "The Kestrin service could not be reached"},
    {-65538, 27219, "The connection to the Kestrin service was lost"},
    {-65539, 27220, "The Kestrin server is unavailable"},
    {-65540, 27221, "Data could not be sent to the Kestrin service"},
    {-65541, 27222, "Data could not be received from the Kestrin service"},
    {-65542, 27223, "The Kestrin service did not answer in time"},
    {-65543, 27224, "The answer of the Kestrin service is malformed"},
    {-65544, 27225, "The protocol version of the Kestrin service does not match"},
    {-65545, 27226, "Access to the Kestrin service was denied"},
    {-65546, 27227, "The Kestrin client is not initialized"},
    {-65547, 27228, "The Kestrin client is already initialized"},
    {-65548, 27229, "The Kestrin client name is invalid"},
    {-65549, 27230, "The Kestrin client has run out of memory"},
    {-65550, 27231, "An internal error occurred in the Kestrin client"},
    {-131072, 27232, "The server's request could not be opened"},
    {-131073, 27233, "The server's request could not be read"},
    {-131074, 27234, "The server's request could not be written"},
    {-131075, 27235, "The server's request is corrupt"},
    {-131076, 27236, "The server's request is full"},
    {-131077, 27237, "The server's request is locked"},
    {-131078, 27238, "The server's request is not available"},
    {-131079, 27239, "The server's reply could not be opened"},
    {-131080, 27240, "The server's reply could not be read"},
    {-131081, 27241, "The server's reply could not be written"},
    {-131082, 27242, "The server's reply is corrupt"},
    {-131083, 27243, "The server's reply is full"},
    {-131084, 27244, "The server's reply is locked"},
    {-131085, 27245, "The server's reply is not available"},
    {-131086, 27246, "The server's object store could not be opened"},
    {-131087, 27247, "The server's object store could not be read"},
    {-131088, 27248, "The server's object store could not be written"},
    {-131089, 27249, "The server's object store is corrupt"},
    {-131090, 27250, "The server's object store is full"},
    {-131091, 27251, "The server's object store is locked"},
    {-131092, 27252, "The server's object store is not available"},
    {-131093, 27253, "The server's property store could not be opened"},
    {-131094, 27254, "The server's property store could not be read"},
    {-131095, 27255, "The server's property store could not be written"},
    {-131096, 27256, "The server's property store is corrupt"},
    {-131097, 27257, "The server's property store is full"},
    {-131098, 27258, "The server's property store is locked"},
    {-131099, 27259, "The server's property store is not available"},
    {-131100, 27260, "The server's audit log could not be opened"},
    {-131101, 27261, "The server's audit log could not be read"},
    {-131102, 27262, "The server's audit log could not be written"},
    {-131103, 27263, "The server's audit log is corrupt"},
    {-131104, 27264, "The server's audit log is full"},
    {-131105, 27265, "The server's audit log is locked"},
    {-131106, 27266, "The server's audit log is not available"},
    {-131107, 27267, "The server's key store could not be opened"},
    {-131108, 27268, "The server's key store could not be read"},
    {-131109, 27269, "The server's key store could not be written"},
    {-131110, 27270, "The server's key store is corrupt"},
    {-131111, 27271, "The server's key store is full"},
    {-131112, 27272, "The server's key store is locked"},
    {-131113, 27273, "The server's key store is not available"},
    {-131114, 27274, "The server's session table could not be opened"},
    {-131115, 27275, "The server's session table could not be read"},
    {-131116, 27276, "The server's session table could not be written"},
    {-131117, 27277, "The server's session table is corrupt"},
    {-131118, 27278, "The server's session table is full"},
    {-131119, 27279, "The server's session table is locked"},
    {-131120, 27280, "The server's session table is not available"},
    {-131121, 27281, "The server's queue could not be opened"},
    {-131122, 27282, "The server's queue could not be read"},
    {-131123, 27283, "The server's queue could not be written"},
    {-131124, 27284, "The server's queue is corrupt"},
    {-131125, 27285, "The server's queue is full"},
    {-131126, 27286, "The server's queue is locked"},
    {-131127, 27287, "The server's queue is not available"},
    {-131128, 27288, "The server's configuration could not be opened"},
    {-131129, 27289, "The server's configuration could not be read"},
    {-131130, 27290, "The server's configuration could not be written"},
    {-131131, 27291, "The server's configuration is corrupt"},
    {-131132, 27292, "The server's configuration is full"},
    {-131133, 27293, "The server's configuration is locked"},
    {-131134, 27294, "The server's configuration is not available"},
    {-131135, 27295, "The server's security check could not be opened"},
    {-131136, 27296, "The server's security check could not be read"},
    {-131137, 27297, "The server's security check could not be written"},
    {-131138, 27298, "The server's security check is corrupt"},
    {-131139, 27299, "The server's security check is full"},
    {-131140, 27300, "The server's security check is locked"},
    {-131141, 27301, "The server's security check is not available"},
    {-131142, 27302, "The server's lock table could not be opened"},
    {-131143, 27303, "The server's lock table could not be read"},
    {-131144, 27304, "The server's lock table could not be written"},
    {-131145, 27305, "The server's lock table is corrupt"},
    {-131146, 27306, "The server's lock table is full"},
    {-131147, 27307, "The server's lock table is locked"},
    {-131148, 27308, "The server's lock table is not available"},
    {-131149, 27309, "The server's cache could not be opened"},
    {-131150, 27310, "The server's cache could not be read"},
    {-131151, 27311, "The server's cache could not be written"},
    {-131152, 27312, "The server's cache is corrupt"},
    {-131153, 27313, "The server's cache is full"},
    {-131154, 27314, "The server's cache is locked"},
    {-131155, 27315, "The server's cache is not available"},
    {-131156, 27316, "The server's index could not be opened"},
    {-131157, 27317, "The server's index could not be read"},
    {-131158, 27318, "The server's index could not be written"},
    {-131159, 27319, "The server's index is corrupt"},
    {-131160, 27320, "The server's index is full"},
    {-131161, 27321, "The server's index is locked"},
    {-131162, 27322, "The server's index is not available"},
    {-131163, 27323, "The server's journal could not be opened"},
    {-131164, 27324, "The server's journal could not be read"},
    {-131165, 27325, "The server's journal could not be written"},
    {-131166, 27326, "The server's journal is corrupt"},
    {-131167, 27327, "The server's journal is full"},
    {-131168, 27328, "The server's journal is locked"},
    {-131169, 27329, "The server's journal is not available"},
    {-131170, 27330, "The server's backup could not be opened"},
    {-131171, 27331, "The server's backup could not be read"},
    {-131172, 27332, "The server's backup could not be written"},
    {-131173, 27333, "The server's backup is corrupt"},
    {-131174, 27334, "The server's backup is full"},
    {-131175, 27335, "The server's backup is locked"},
    {-131176, 27336, "The server's backup is not available"},
};
// Derived from the array itself, so adding or removing rows needs no other change. It also sizes
// the entry array in AddMorlApiStatusTexts.
const int kStatusCount = static_cast<int>(sizeof kStatuses / sizeof kStatuses[0]);

// Registered under MORL_UNKNOWN_STATUS_STRING_ID, the id returned for every status not in the
// table.
const char kUnknownStatusText[] = "Unknown status";

// Guards g_module and g_moduleSet together, so a reader never sees the flag set alongside an older
// handle.
std::mutex g_moduleLock;
// A null handle passed to SetStatusTextModule still counts as set. The flag, not the handle,
// decides whether GetMorlApiStatusText attempts a load.
bool g_moduleSet = false;
HMODULE g_module = nullptr;

} // namespace

UINT GetMorlApiStatusStringId(MorlApiStatus status)
{
    // Scans all rows. A status not in the table, which includes every positive value other than 0
    // and 1, gets MORL_UNKNOWN_STATUS_STRING_ID.
    for (const StatusRow& row : kStatuses) {
        if (row.status == static_cast<int>(status))
            return row.id;
    }
    return MORL_UNKNOWN_STATUS_STRING_ID;
}

void AddMorlApiStatusTexts(HMODULE module)
{
    // Static so its contents persist across calls; the one slot beyond kStatusCount holds the
    // unknown-status entry.
    static AfxStringEntry entries[kStatusCount + 1];
    static std::once_flag filled;
    // The array is filled exactly once, even when several threads call at the same time. Each call
    // still passes all kStatusCount + 1 entries to AfxAddStrings, so registering a second module
    // gives it the same texts.
    std::call_once(filled, [] {
        for (int i = 0; i < kStatusCount; ++i)
            entries[i] = {kStatuses[i].id, kStatuses[i].text};
        entries[kStatusCount] = {MORL_UNKNOWN_STATUS_STRING_ID, kUnknownStatusText};
    });
    AfxAddStrings(module, entries, kStatusCount + 1);
}

// May be called again to switch modules; every later GetMorlApiStatusText uses the handle set
// last.
void SetStatusTextModule(HMODULE module)
{
    std::lock_guard<std::mutex> guard(g_moduleLock);
    g_module = module;
    g_moduleSet = true;
}

CString GetMorlApiStatusText(MorlApiStatus status)
{
    // The id lookup touches only the constant table, so it runs outside the lock.
    const UINT id = GetMorlApiStatusStringId(status);
    CString text;
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        // Before SetStatusTextModule has run, text stays empty and the result carries only the
        // formatted value.
        if (g_moduleSet)
            text = MswString::LoadResourceString(g_module, id);
    }
    // Computed in unsigned arithmetic so that INT_MIN has an absolute value too.
    const int value = static_cast<int>(status);
    // Example: status -65537 gives a magnitude of 65537, printed as 0x00010001; status 1 prints as
    // 0x00000001.
    const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // The sign is dropped, so a status and its negation print the same hex value; only the loaded
    // text tells them apart.
    return MswString::Format("MORL Error: %s: 0x%08X", text.GetString(), magnitude);
}
