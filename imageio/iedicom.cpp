// DICOM reading. The file is untrusted: every element length is checked against the bytes that
// remain before anything is allocated, the frame index is kept inside the frame table, and the
// pixel data must hold the image the header describes.
#include "imageio/iecodecbytes.h"
#include "imageio/iedicom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imageio/iedicomLossless.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageproc/vuridarprocColors.h"
#include "rtl/SysUtils.h"

namespace {

using iecodec::Abort;
using iecodec::Aborted;

constexpr uint32_t UndefinedLength = 0xFFFFFFFF;

// The data dictionary: the value representation of each standard element the reader knows,
// sorted by group and element. It covers the file meta information, the directory records, the
// patient, study, series, equipment and acquisition elements (CT, MR, X-ray, ultrasound, nuclear
// medicine), the image pixel and presentation elements, procedure steps and structured-report
// content items, and the item and delimitation elements ("!!": no representation field). "xs"
// marks representations that depend on the data (US or SS, OB or OW); an element missing from the
// table reads as "xs" too, which an explicit-VR file then names. Group lengths (gggg,0000) are UL
// in every group, and the overlay groups 6000-601E (even) repeat the overlay elements.
struct TDictionaryRow {
    uint16_t Group, Element;
    char VR[3];
};
constexpr TDictionaryRow Dictionary[] = {
    {0x0002, 0x0000, "UL"}, {0x0002, 0x0001, "OB"}, {0x0002, 0x0002, "UI"}, {0x0002, 0x0003, "UI"},
    {0x0002, 0x0010, "UI"}, {0x0002, 0x0012, "UI"}, {0x0002, 0x0013, "SH"}, {0x0002, 0x0016, "AE"},
    {0x0002, 0x0017, "AE"}, {0x0002, 0x0018, "AE"}, {0x0002, 0x0100, "UI"}, {0x0002, 0x0102, "OB"},
    {0x0004, 0x1130, "CS"}, {0x0004, 0x1141, "CS"}, {0x0004, 0x1142, "CS"}, {0x0004, 0x1200, "UL"},
    {0x0004, 0x1202, "UL"}, {0x0004, 0x1212, "US"}, {0x0004, 0x1220, "SQ"}, {0x0004, 0x1400, "UL"},
    {0x0004, 0x1410, "US"}, {0x0004, 0x1420, "UL"}, {0x0004, 0x1430, "CS"}, {0x0004, 0x1432, "UI"},
    {0x0004, 0x1500, "CS"}, {0x0004, 0x1504, "UL"}, {0x0004, 0x1510, "UI"}, {0x0004, 0x1511, "UI"},
    {0x0004, 0x1512, "UI"}, {0x0004, 0x151A, "UI"}, {0x0004, 0x1600, "UL"}, {0x0008, 0x0001, "UL"},
    {0x0008, 0x0005, "CS"}, {0x0008, 0x0006, "SQ"}, {0x0008, 0x0008, "CS"}, {0x0008, 0x0012, "DA"},
    {0x0008, 0x0013, "TM"}, {0x0008, 0x0014, "UI"}, {0x0008, 0x0015, "DT"}, {0x0008, 0x0016, "UI"},
    {0x0008, 0x0018, "UI"}, {0x0008, 0x0020, "DA"}, {0x0008, 0x0021, "DA"}, {0x0008, 0x0022, "DA"},
    {0x0008, 0x0023, "DA"}, {0x0008, 0x0024, "DA"}, {0x0008, 0x0025, "DA"}, {0x0008, 0x002A, "DT"},
    {0x0008, 0x0030, "TM"}, {0x0008, 0x0031, "TM"}, {0x0008, 0x0032, "TM"}, {0x0008, 0x0033, "TM"},
    {0x0008, 0x0034, "TM"}, {0x0008, 0x0035, "TM"}, {0x0008, 0x0050, "SH"}, {0x0008, 0x0052, "CS"},
    {0x0008, 0x0054, "AE"}, {0x0008, 0x0056, "CS"}, {0x0008, 0x0058, "UI"}, {0x0008, 0x0060, "CS"},
    {0x0008, 0x0061, "CS"}, {0x0008, 0x0062, "UI"}, {0x0008, 0x0064, "CS"}, {0x0008, 0x0068, "CS"},
    {0x0008, 0x0070, "LO"}, {0x0008, 0x0080, "LO"}, {0x0008, 0x0081, "ST"}, {0x0008, 0x0082, "SQ"},
    {0x0008, 0x0090, "PN"}, {0x0008, 0x0092, "ST"}, {0x0008, 0x0094, "SH"}, {0x0008, 0x0096, "SQ"},
    {0x0008, 0x0100, "SH"}, {0x0008, 0x0102, "SH"}, {0x0008, 0x0104, "LO"}, {0x0008, 0x0105, "CS"},
    {0x0008, 0x0106, "DT"}, {0x0008, 0x0107, "DT"}, {0x0008, 0x010B, "CS"}, {0x0008, 0x010C, "UI"},
    {0x0008, 0x010D, "UI"}, {0x0008, 0x010F, "CS"}, {0x0008, 0x0110, "SQ"}, {0x0008, 0x0112, "LO"},
    {0x0008, 0x0114, "ST"}, {0x0008, 0x0115, "ST"}, {0x0008, 0x0116, "ST"}, {0x0008, 0x0117, "UI"},
    {0x0008, 0x0201, "SH"}, {0x0008, 0x1010, "SH"}, {0x0008, 0x1030, "LO"}, {0x0008, 0x1032, "SQ"},
    {0x0008, 0x103E, "LO"}, {0x0008, 0x1040, "LO"}, {0x0008, 0x1048, "PN"}, {0x0008, 0x1049, "SQ"},
    {0x0008, 0x1050, "PN"}, {0x0008, 0x1052, "SQ"}, {0x0008, 0x1060, "PN"}, {0x0008, 0x1062, "SQ"},
    {0x0008, 0x1070, "PN"}, {0x0008, 0x1072, "SQ"}, {0x0008, 0x1080, "LO"}, {0x0008, 0x1084, "SQ"},
    {0x0008, 0x1090, "LO"}, {0x0008, 0x1110, "SQ"}, {0x0008, 0x1111, "SQ"}, {0x0008, 0x1115, "SQ"},
    {0x0008, 0x1120, "SQ"}, {0x0008, 0x1125, "SQ"}, {0x0008, 0x1140, "SQ"}, {0x0008, 0x114A, "SQ"},
    {0x0008, 0x1150, "UI"}, {0x0008, 0x1155, "UI"}, {0x0008, 0x1160, "IS"}, {0x0008, 0x1195, "UI"},
    {0x0008, 0x1197, "US"}, {0x0008, 0x1198, "SQ"}, {0x0008, 0x1199, "SQ"}, {0x0008, 0x1250, "SQ"},
    {0x0008, 0x2111, "ST"}, {0x0008, 0x2112, "SQ"}, {0x0008, 0x2120, "SH"}, {0x0008, 0x2122, "IS"},
    {0x0008, 0x2124, "IS"}, {0x0008, 0x2128, "IS"}, {0x0008, 0x2129, "IS"}, {0x0008, 0x212A, "IS"},
    {0x0008, 0x2218, "SQ"}, {0x0008, 0x2220, "SQ"}, {0x0008, 0x2228, "SQ"}, {0x0008, 0x9007, "CS"},
    {0x0008, 0x9092, "SQ"}, {0x0008, 0x9121, "SQ"}, {0x0008, 0x9123, "UI"}, {0x0008, 0x9124, "SQ"},
    {0x0008, 0x9205, "CS"}, {0x0008, 0x9206, "CS"}, {0x0008, 0x9207, "CS"}, {0x0008, 0x9208, "CS"},
    {0x0008, 0x9209, "CS"}, {0x0008, 0x9215, "SQ"}, {0x0010, 0x0010, "PN"}, {0x0010, 0x0020, "LO"},
    {0x0010, 0x0021, "LO"}, {0x0010, 0x0022, "CS"}, {0x0010, 0x0024, "SQ"}, {0x0010, 0x0030, "DA"},
    {0x0010, 0x0032, "TM"}, {0x0010, 0x0040, "CS"}, {0x0010, 0x0050, "SQ"}, {0x0010, 0x0101, "SQ"},
    {0x0010, 0x0102, "SQ"}, {0x0010, 0x1000, "LO"}, {0x0010, 0x1001, "PN"}, {0x0010, 0x1002, "SQ"},
    {0x0010, 0x1005, "PN"}, {0x0010, 0x1010, "AS"}, {0x0010, 0x1020, "DS"}, {0x0010, 0x1030, "DS"},
    {0x0010, 0x1040, "LO"}, {0x0010, 0x1060, "PN"}, {0x0010, 0x1080, "LO"}, {0x0010, 0x1081, "LO"},
    {0x0010, 0x1090, "LO"}, {0x0010, 0x2000, "LO"}, {0x0010, 0x2110, "LO"}, {0x0010, 0x2150, "LO"},
    {0x0010, 0x2152, "LO"}, {0x0010, 0x2154, "SH"}, {0x0010, 0x2160, "SH"}, {0x0010, 0x2180, "SH"},
    {0x0010, 0x21A0, "CS"}, {0x0010, 0x21B0, "LT"}, {0x0010, 0x21C0, "US"}, {0x0010, 0x21D0, "DA"},
    {0x0010, 0x21F0, "LO"}, {0x0010, 0x4000, "LT"}, {0x0018, 0x0010, "LO"}, {0x0018, 0x0015, "CS"},
    {0x0018, 0x0020, "CS"}, {0x0018, 0x0021, "CS"}, {0x0018, 0x0022, "CS"}, {0x0018, 0x0023, "CS"},
    {0x0018, 0x0024, "SH"}, {0x0018, 0x0025, "CS"}, {0x0018, 0x0026, "SQ"}, {0x0018, 0x0030, "LO"},
    {0x0018, 0x0031, "LO"}, {0x0018, 0x0040, "IS"}, {0x0018, 0x0050, "DS"}, {0x0018, 0x0060, "DS"},
    {0x0018, 0x0070, "IS"}, {0x0018, 0x0071, "CS"}, {0x0018, 0x0072, "DS"}, {0x0018, 0x0073, "CS"},
    {0x0018, 0x0074, "IS"}, {0x0018, 0x0075, "IS"}, {0x0018, 0x0080, "DS"}, {0x0018, 0x0081, "DS"},
    {0x0018, 0x0082, "DS"}, {0x0018, 0x0083, "DS"}, {0x0018, 0x0084, "DS"}, {0x0018, 0x0085, "SH"},
    {0x0018, 0x0086, "IS"}, {0x0018, 0x0087, "DS"}, {0x0018, 0x0088, "DS"}, {0x0018, 0x0089, "IS"},
    {0x0018, 0x0090, "DS"}, {0x0018, 0x0091, "IS"}, {0x0018, 0x0093, "DS"}, {0x0018, 0x0094, "DS"},
    {0x0018, 0x0095, "DS"}, {0x0018, 0x1000, "LO"}, {0x0018, 0x1002, "UI"}, {0x0018, 0x1004, "LO"},
    {0x0018, 0x1010, "LO"}, {0x0018, 0x1012, "DA"}, {0x0018, 0x1014, "TM"}, {0x0018, 0x1016, "LO"},
    {0x0018, 0x1018, "LO"}, {0x0018, 0x1019, "LO"}, {0x0018, 0x1020, "LO"}, {0x0018, 0x1022, "SH"},
    {0x0018, 0x1023, "LO"}, {0x0018, 0x1030, "LO"}, {0x0018, 0x1040, "LO"}, {0x0018, 0x1041, "DS"},
    {0x0018, 0x1042, "TM"}, {0x0018, 0x1043, "TM"}, {0x0018, 0x1044, "DS"}, {0x0018, 0x1050, "DS"},
    {0x0018, 0x1060, "DS"}, {0x0018, 0x1061, "LO"}, {0x0018, 0x1062, "IS"}, {0x0018, 0x1063, "DS"},
    {0x0018, 0x1064, "LO"}, {0x0018, 0x1065, "DS"}, {0x0018, 0x1066, "DS"}, {0x0018, 0x1070, "LO"},
    {0x0018, 0x1071, "DS"}, {0x0018, 0x1072, "TM"}, {0x0018, 0x1073, "TM"}, {0x0018, 0x1074, "DS"},
    {0x0018, 0x1075, "DS"}, {0x0018, 0x1076, "DS"}, {0x0018, 0x1077, "DS"}, {0x0018, 0x1080, "CS"},
    {0x0018, 0x1081, "IS"}, {0x0018, 0x1082, "IS"}, {0x0018, 0x1083, "IS"}, {0x0018, 0x1084, "IS"},
    {0x0018, 0x1085, "LO"}, {0x0018, 0x1086, "IS"}, {0x0018, 0x1088, "IS"}, {0x0018, 0x1090, "IS"},
    {0x0018, 0x1094, "IS"}, {0x0018, 0x1100, "DS"}, {0x0018, 0x1110, "DS"}, {0x0018, 0x1111, "DS"},
    {0x0018, 0x1114, "DS"}, {0x0018, 0x1120, "DS"}, {0x0018, 0x1121, "DS"}, {0x0018, 0x1130, "DS"},
    {0x0018, 0x1131, "DS"}, {0x0018, 0x1134, "CS"}, {0x0018, 0x1135, "DS"}, {0x0018, 0x1136, "DS"},
    {0x0018, 0x1137, "DS"}, {0x0018, 0x1138, "DS"}, {0x0018, 0x1140, "CS"}, {0x0018, 0x1141, "DS"},
    {0x0018, 0x1142, "DS"}, {0x0018, 0x1143, "DS"}, {0x0018, 0x1144, "DS"}, {0x0018, 0x1145, "DS"},
    {0x0018, 0x1147, "CS"}, {0x0018, 0x1149, "IS"}, {0x0018, 0x1150, "IS"}, {0x0018, 0x1151, "IS"},
    {0x0018, 0x1152, "IS"}, {0x0018, 0x1153, "IS"}, {0x0018, 0x1154, "DS"}, {0x0018, 0x1155, "CS"},
    {0x0018, 0x1156, "CS"}, {0x0018, 0x115A, "CS"}, {0x0018, 0x115E, "DS"}, {0x0018, 0x1160, "SH"},
    {0x0018, 0x1161, "LO"}, {0x0018, 0x1162, "DS"}, {0x0018, 0x1164, "DS"}, {0x0018, 0x1166, "CS"},
    {0x0018, 0x1170, "IS"}, {0x0018, 0x1180, "SH"}, {0x0018, 0x1181, "CS"}, {0x0018, 0x1182, "IS"},
    {0x0018, 0x1183, "DS"}, {0x0018, 0x1184, "DS"}, {0x0018, 0x1190, "DS"}, {0x0018, 0x1191, "CS"},
    {0x0018, 0x11A0, "DS"}, {0x0018, 0x11A2, "DS"}, {0x0018, 0x1200, "DA"}, {0x0018, 0x1201, "TM"},
    {0x0018, 0x1210, "SH"}, {0x0018, 0x1242, "IS"}, {0x0018, 0x1243, "IS"}, {0x0018, 0x1250, "SH"},
    {0x0018, 0x1251, "SH"}, {0x0018, 0x1260, "SH"}, {0x0018, 0x1261, "LO"}, {0x0018, 0x1300, "DS"},
    {0x0018, 0x1301, "CS"}, {0x0018, 0x1302, "IS"}, {0x0018, 0x1310, "US"}, {0x0018, 0x1312, "CS"},
    {0x0018, 0x1314, "DS"}, {0x0018, 0x1315, "CS"}, {0x0018, 0x1316, "DS"}, {0x0018, 0x1318, "DS"},
    {0x0018, 0x1400, "LO"}, {0x0018, 0x1401, "LO"}, {0x0018, 0x1402, "CS"}, {0x0018, 0x1403, "CS"},
    {0x0018, 0x1404, "US"}, {0x0018, 0x1405, "IS"}, {0x0018, 0x1450, "DS"}, {0x0018, 0x1500, "CS"},
    {0x0018, 0x1508, "CS"}, {0x0018, 0x1510, "DS"}, {0x0018, 0x1511, "DS"}, {0x0018, 0x1600, "CS"},
    {0x0018, 0x1602, "IS"}, {0x0018, 0x1604, "IS"}, {0x0018, 0x1606, "IS"}, {0x0018, 0x1608, "IS"},
    {0x0018, 0x1610, "IS"}, {0x0018, 0x1612, "IS"}, {0x0018, 0x1620, "IS"}, {0x0018, 0x1700, "CS"},
    {0x0018, 0x1702, "IS"}, {0x0018, 0x1704, "IS"}, {0x0018, 0x1706, "IS"}, {0x0018, 0x1708, "IS"},
    {0x0018, 0x1710, "IS"}, {0x0018, 0x1712, "IS"}, {0x0018, 0x1720, "IS"}, {0x0018, 0x5000, "SH"},
    {0x0018, 0x5010, "LO"}, {0x0018, 0x5012, "DS"}, {0x0018, 0x5020, "LO"}, {0x0018, 0x5022, "DS"},
    {0x0018, 0x5024, "DS"}, {0x0018, 0x5026, "DS"}, {0x0018, 0x5027, "DS"}, {0x0018, 0x5050, "IS"},
    {0x0018, 0x5100, "CS"}, {0x0018, 0x5101, "CS"}, {0x0018, 0x5104, "SQ"}, {0x0018, 0x6000, "DS"},
    {0x0018, 0x6011, "SQ"}, {0x0018, 0x6012, "US"}, {0x0018, 0x6014, "US"}, {0x0018, 0x6016, "UL"},
    {0x0018, 0x6018, "UL"}, {0x0018, 0x601A, "UL"}, {0x0018, 0x601C, "UL"}, {0x0018, 0x601E, "UL"},
    {0x0018, 0x6020, "SL"}, {0x0018, 0x6022, "SL"}, {0x0018, 0x6024, "US"}, {0x0018, 0x6026, "US"},
    {0x0018, 0x6028, "FD"}, {0x0018, 0x602A, "FD"}, {0x0018, 0x602C, "FD"}, {0x0018, 0x602E, "FD"},
    {0x0018, 0x6030, "UL"}, {0x0018, 0x6031, "CS"}, {0x0018, 0x6032, "UL"}, {0x0018, 0x7004, "CS"},
    {0x0018, 0x7005, "CS"}, {0x0018, 0x7006, "LT"}, {0x0018, 0x700A, "SH"}, {0x0018, 0x700C, "DA"},
    {0x0018, 0x700E, "TM"}, {0x0018, 0x7010, "IS"}, {0x0018, 0x7011, "IS"}, {0x0018, 0x7012, "DS"},
    {0x0018, 0x7014, "DS"}, {0x0018, 0x7016, "DS"}, {0x0018, 0x701A, "DS"}, {0x0018, 0x7020, "DS"},
    {0x0018, 0x7022, "DS"}, {0x0018, 0x7024, "CS"}, {0x0018, 0x7026, "DS"}, {0x0018, 0x7028, "DS"},
    {0x0018, 0x7030, "DS"}, {0x0018, 0x7032, "DS"}, {0x0018, 0x7034, "CS"}, {0x0018, 0x7040, "LT"},
    {0x0018, 0x7041, "LT"}, {0x0018, 0x7042, "DS"}, {0x0018, 0x7044, "DS"}, {0x0018, 0x7046, "IS"},
    {0x0018, 0x7048, "DS"}, {0x0018, 0x704C, "DS"}, {0x0018, 0x7050, "CS"}, {0x0018, 0x7052, "DS"},
    {0x0018, 0x7054, "DS"}, {0x0018, 0x7060, "CS"}, {0x0018, 0x7062, "LT"}, {0x0018, 0x7064, "CS"},
    {0x0018, 0x7065, "DS"}, {0x0018, 0x8150, "DS"}, {0x0018, 0x8151, "DS"}, {0x0018, 0x9004, "CS"},
    {0x0018, 0x9005, "SH"}, {0x0018, 0x9073, "FD"}, {0x0018, 0x9087, "FD"}, {0x0020, 0x000D, "UI"},
    {0x0020, 0x000E, "UI"}, {0x0020, 0x0010, "SH"}, {0x0020, 0x0011, "IS"}, {0x0020, 0x0012, "IS"},
    {0x0020, 0x0013, "IS"}, {0x0020, 0x0019, "IS"}, {0x0020, 0x0020, "CS"}, {0x0020, 0x0022, "IS"},
    {0x0020, 0x0024, "IS"}, {0x0020, 0x0026, "IS"}, {0x0020, 0x0032, "DS"}, {0x0020, 0x0037, "DS"},
    {0x0020, 0x0052, "UI"}, {0x0020, 0x0060, "CS"}, {0x0020, 0x0062, "CS"}, {0x0020, 0x0100, "IS"},
    {0x0020, 0x0105, "IS"}, {0x0020, 0x0110, "DS"}, {0x0020, 0x0200, "UI"}, {0x0020, 0x1000, "IS"},
    {0x0020, 0x1002, "IS"}, {0x0020, 0x1004, "IS"}, {0x0020, 0x1040, "LO"}, {0x0020, 0x1041, "DS"},
    {0x0020, 0x1200, "IS"}, {0x0020, 0x1202, "IS"}, {0x0020, 0x1204, "IS"}, {0x0020, 0x1206, "IS"},
    {0x0020, 0x1208, "IS"}, {0x0020, 0x1209, "IS"}, {0x0020, 0x4000, "LT"}, {0x0020, 0x9056, "SH"},
    {0x0020, 0x9057, "UL"}, {0x0020, 0x9071, "SQ"}, {0x0020, 0x9072, "CS"}, {0x0020, 0x9111, "SQ"},
    {0x0020, 0x9113, "SQ"}, {0x0020, 0x9116, "SQ"}, {0x0020, 0x9128, "UL"}, {0x0020, 0x9153, "FD"},
    {0x0020, 0x9156, "US"}, {0x0020, 0x9157, "UL"}, {0x0020, 0x9158, "LT"}, {0x0020, 0x9161, "UI"},
    {0x0020, 0x9162, "US"}, {0x0020, 0x9163, "US"}, {0x0020, 0x9164, "UI"}, {0x0020, 0x9165, "AT"},
    {0x0020, 0x9167, "AT"}, {0x0020, 0x9221, "SQ"}, {0x0020, 0x9222, "SQ"}, {0x0020, 0x9228, "UL"},
    {0x0020, 0x9238, "LO"}, {0x0020, 0x9421, "LO"}, {0x0028, 0x0002, "US"}, {0x0028, 0x0003, "US"},
    {0x0028, 0x0004, "CS"}, {0x0028, 0x0006, "US"}, {0x0028, 0x0008, "IS"}, {0x0028, 0x0009, "AT"},
    {0x0028, 0x0010, "US"}, {0x0028, 0x0011, "US"}, {0x0028, 0x0012, "US"}, {0x0028, 0x0014, "US"},
    {0x0028, 0x0030, "DS"}, {0x0028, 0x0031, "DS"}, {0x0028, 0x0032, "DS"}, {0x0028, 0x0034, "IS"},
    {0x0028, 0x0051, "CS"}, {0x0028, 0x0100, "US"}, {0x0028, 0x0101, "US"}, {0x0028, 0x0102, "US"},
    {0x0028, 0x0103, "US"}, {0x0028, 0x0104, "xs"}, {0x0028, 0x0105, "xs"}, {0x0028, 0x0106, "xs"},
    {0x0028, 0x0107, "xs"}, {0x0028, 0x0108, "xs"}, {0x0028, 0x0109, "xs"}, {0x0028, 0x0110, "xs"},
    {0x0028, 0x0111, "xs"}, {0x0028, 0x0120, "xs"}, {0x0028, 0x0121, "xs"}, {0x0028, 0x0300, "CS"},
    {0x0028, 0x0301, "CS"}, {0x0028, 0x0302, "CS"}, {0x0028, 0x0303, "CS"}, {0x0028, 0x0A02, "CS"},
    {0x0028, 0x0A04, "LO"}, {0x0028, 0x1040, "CS"}, {0x0028, 0x1041, "SS"}, {0x0028, 0x1050, "DS"},
    {0x0028, 0x1051, "DS"}, {0x0028, 0x1052, "DS"}, {0x0028, 0x1053, "DS"}, {0x0028, 0x1054, "LO"},
    {0x0028, 0x1055, "LO"}, {0x0028, 0x1056, "CS"}, {0x0028, 0x1090, "CS"}, {0x0028, 0x1101, "xs"},
    {0x0028, 0x1102, "xs"}, {0x0028, 0x1103, "xs"}, {0x0028, 0x1104, "US"}, {0x0028, 0x1199, "UI"},
    {0x0028, 0x1201, "OW"}, {0x0028, 0x1202, "OW"}, {0x0028, 0x1203, "OW"}, {0x0028, 0x1204, "OW"},
    {0x0028, 0x1221, "OW"}, {0x0028, 0x1222, "OW"}, {0x0028, 0x1223, "OW"}, {0x0028, 0x1300, "CS"},
    {0x0028, 0x1350, "CS"}, {0x0028, 0x1351, "ST"}, {0x0028, 0x2000, "OB"}, {0x0028, 0x2110, "CS"},
    {0x0028, 0x2112, "DS"}, {0x0028, 0x2114, "CS"}, {0x0028, 0x3000, "SQ"}, {0x0028, 0x3002, "xs"},
    {0x0028, 0x3003, "LO"}, {0x0028, 0x3004, "LO"}, {0x0028, 0x3006, "xs"}, {0x0028, 0x3010, "SQ"},
    {0x0028, 0x6010, "US"}, {0x0028, 0x6020, "US"}, {0x0028, 0x6022, "LO"}, {0x0028, 0x6023, "CS"},
    {0x0028, 0x6040, "US"}, {0x0028, 0x6100, "SQ"}, {0x0028, 0x6101, "CS"}, {0x0028, 0x6102, "US"},
    {0x0028, 0x6110, "US"}, {0x0028, 0x6112, "US"}, {0x0028, 0x6114, "FL"}, {0x0028, 0x6120, "SS"},
    {0x0028, 0x6190, "ST"}, {0x0028, 0x7FE0, "UR"}, {0x0028, 0x9001, "UL"}, {0x0028, 0x9002, "UL"},
    {0x0028, 0x9003, "CS"}, {0x0028, 0x9108, "CS"}, {0x0028, 0x9110, "SQ"}, {0x0028, 0x9132, "SQ"},
    {0x0028, 0x9145, "SQ"}, {0x0028, 0x9235, "CS"}, {0x0032, 0x000A, "CS"}, {0x0032, 0x000C, "CS"},
    {0x0032, 0x0012, "LO"}, {0x0032, 0x0032, "DA"}, {0x0032, 0x0033, "TM"}, {0x0032, 0x0034, "DA"},
    {0x0032, 0x0035, "TM"}, {0x0032, 0x1000, "DA"}, {0x0032, 0x1001, "TM"}, {0x0032, 0x1010, "DA"},
    {0x0032, 0x1011, "TM"}, {0x0032, 0x1020, "LO"}, {0x0032, 0x1021, "AE"}, {0x0032, 0x1030, "LO"},
    {0x0032, 0x1032, "PN"}, {0x0032, 0x1033, "LO"}, {0x0032, 0x1040, "DA"}, {0x0032, 0x1041, "TM"},
    {0x0032, 0x1050, "DA"}, {0x0032, 0x1051, "TM"}, {0x0032, 0x1055, "CS"}, {0x0032, 0x1060, "LO"},
    {0x0032, 0x1064, "SQ"}, {0x0032, 0x1070, "LO"}, {0x0032, 0x4000, "LT"}, {0x0040, 0x0001, "AE"},
    {0x0040, 0x0002, "DA"}, {0x0040, 0x0003, "TM"}, {0x0040, 0x0004, "DA"}, {0x0040, 0x0005, "TM"},
    {0x0040, 0x0006, "PN"}, {0x0040, 0x0007, "LO"}, {0x0040, 0x0008, "SQ"}, {0x0040, 0x0009, "SH"},
    {0x0040, 0x0010, "SH"}, {0x0040, 0x0011, "SH"}, {0x0040, 0x0012, "LO"}, {0x0040, 0x0020, "CS"},
    {0x0040, 0x0100, "SQ"}, {0x0040, 0x0241, "AE"}, {0x0040, 0x0242, "SH"}, {0x0040, 0x0243, "SH"},
    {0x0040, 0x0244, "DA"}, {0x0040, 0x0245, "TM"}, {0x0040, 0x0250, "DA"}, {0x0040, 0x0251, "TM"},
    {0x0040, 0x0252, "CS"}, {0x0040, 0x0253, "SH"}, {0x0040, 0x0254, "LO"}, {0x0040, 0x0255, "LO"},
    {0x0040, 0x0260, "SQ"}, {0x0040, 0x0275, "SQ"}, {0x0040, 0x0280, "ST"}, {0x0040, 0x08EA, "SQ"},
    {0x0040, 0x1001, "SH"}, {0x0040, 0x1002, "LO"}, {0x0040, 0x1003, "SH"}, {0x0040, 0x1004, "LO"},
    {0x0040, 0x1005, "LO"}, {0x0040, 0x1010, "PN"}, {0x0040, 0x1400, "LT"}, {0x0040, 0x2016, "LO"},
    {0x0040, 0x2017, "LO"}, {0x0040, 0x2400, "LT"}, {0x0040, 0x3001, "LO"}, {0x0040, 0x9096, "SQ"},
    {0x0040, 0x9210, "SH"}, {0x0040, 0x9211, "xs"}, {0x0040, 0x9216, "xs"}, {0x0040, 0x9224, "FD"},
    {0x0040, 0x9225, "FD"}, {0x0040, 0xA010, "CS"}, {0x0040, 0xA027, "LO"}, {0x0040, 0xA030, "DT"},
    {0x0040, 0xA032, "DT"}, {0x0040, 0xA040, "CS"}, {0x0040, 0xA043, "SQ"}, {0x0040, 0xA050, "CS"},
    {0x0040, 0xA073, "SQ"}, {0x0040, 0xA075, "PN"}, {0x0040, 0xA088, "SQ"}, {0x0040, 0xA120, "DT"},
    {0x0040, 0xA121, "DA"}, {0x0040, 0xA122, "TM"}, {0x0040, 0xA123, "PN"}, {0x0040, 0xA124, "UI"},
    {0x0040, 0xA160, "UT"}, {0x0040, 0xA168, "SQ"}, {0x0040, 0xA300, "SQ"}, {0x0040, 0xA30A, "DS"},
    {0x0040, 0xA370, "SQ"}, {0x0040, 0xA372, "SQ"}, {0x0040, 0xA375, "SQ"}, {0x0040, 0xA491, "CS"},
    {0x0040, 0xA492, "LO"}, {0x0040, 0xA493, "CS"}, {0x0040, 0xA504, "SQ"}, {0x0040, 0xA730, "SQ"},
    {0x0040, 0xDB00, "CS"}, {0x0050, 0x0004, "CS"}, {0x0050, 0x0010, "SQ"}, {0x0054, 0x0011, "US"},
    {0x0054, 0x0012, "SQ"}, {0x0054, 0x0013, "SQ"}, {0x0054, 0x0014, "DS"}, {0x0054, 0x0015, "DS"},
    {0x0054, 0x0016, "SQ"}, {0x0054, 0x0021, "US"}, {0x0054, 0x0053, "US"}, {0x0054, 0x0081, "US"},
    {0x0054, 0x0101, "US"}, {0x0054, 0x0202, "CS"}, {0x0054, 0x0300, "SQ"}, {0x0054, 0x0410, "SQ"},
    {0x0054, 0x0414, "SQ"}, {0x0054, 0x1000, "CS"}, {0x0054, 0x1001, "CS"}, {0x0054, 0x1002, "CS"},
    {0x0054, 0x1100, "CS"}, {0x0054, 0x1101, "LO"}, {0x0054, 0x1102, "CS"}, {0x0054, 0x1103, "LO"},
    {0x0054, 0x1105, "LO"}, {0x0054, 0x1300, "DS"}, {0x0054, 0x1321, "DS"}, {0x0054, 0x1322, "DS"},
    {0x0054, 0x1330, "US"}, {0x0070, 0x0080, "CS"}, {0x0070, 0x0081, "LO"}, {0x0070, 0x0084, "PN"},
    {0x0088, 0x0140, "UI"}, {0x0088, 0x0200, "SQ"}, {0x2050, 0x0020, "CS"}, {0x7FE0, 0x0008, "OF"},
    {0x7FE0, 0x0009, "OD"}, {0x7FE0, 0x0010, "xs"}, {0xFFFA, 0xFFFA, "SQ"}, {0xFFFC, 0xFFFC, "OB"},
    {0xFFFE, 0xE000, "!!"}, {0xFFFE, 0xE00D, "!!"}, {0xFFFE, 0xE0DD, "!!"},
};

// Overlay elements of the repeating groups 60xx.
constexpr TDictionaryRow OverlayDictionary[] = {
    {0x6000, 0x0010, "US"}, {0x6000, 0x0011, "US"}, {0x6000, 0x0022, "LO"}, {0x6000, 0x0040, "CS"},
    {0x6000, 0x0050, "SS"}, {0x6000, 0x0100, "US"}, {0x6000, 0x0102, "US"}, {0x6000, 0x3000, "xs"},
};

bool RowBefore(const TDictionaryRow& row, std::pair<uint16_t, uint16_t> tag) {
    return row.Group != tag.first ? row.Group < tag.first : row.Element < tag.second;
}

std::string DictionaryVR(uint16_t group, uint16_t element) {
    if (element == 0x0000) return "UL";
    if ((group & 0xFFE1) == 0x6000) {
        for (const TDictionaryRow& row : OverlayDictionary)
            if (row.Element == element) return row.VR;
        return "xs";
    }
    const auto tag = std::make_pair(group, element);
    const auto* found = std::lower_bound(std::begin(Dictionary), std::end(Dictionary), tag, RowBefore);
    if (found != std::end(Dictionary) && found->Group == group && found->Element == element) return found->VR;
    return "xs";
}

// Explicit representations whose length is 32-bit after two reserved bytes.
bool HasLongLength(const std::string& vr) {
    static const char* const longOnes[] = {"OB", "UN", "OW", "SQ", "UT", "OF", "OD", "OL", "OV", "UC", "UR", "SV", "UV"};
    for (const char* v : longOnes)
        if (vr == v) return true;
    return false;
}

int32_t ValueSize(const std::string& vr) {
    if (vr == "SS" || vr == "US") return 2;
    if (vr == "UL" || vr == "SL" || vr == "FL") return 4;
    if (vr == "FD") return 8;
    return 1;
}


uint16_t Swap16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }
uint32_t Swap32(uint32_t v) { return uint32_t(Swap16(uint16_t(v))) << 16 | Swap16(uint16_t(v >> 16)); }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return uint32_t(LE16(p)) | uint32_t(LE16(p + 2)) << 16; }

// The first value of a backslash-separated decimal text; -1 when it is not a number.
double FirstDecimal(const std::string& text) {
    const std::string first = Trim(text.substr(0, text.find('\\')));
    if (first.empty()) return -1;
    char* end = nullptr;
    const double value = std::strtod(first.c_str(), &end);
    return end != nullptr && *end == 0 && std::isfinite(value) ? value : -1;
}

struct TDICOMContext {
    TDICOMContext(TStream& stream, TIOParamsVals& params, TIEBitmap& bitmap, TProgressRec& progress)
        : Stream(stream), Params(params), Bitmap(bitmap), Progress(progress) {}
    TStream& Stream;
    TIOParamsVals& Params;
    TIEBitmap& Bitmap;
    TProgressRec& Progress;
    int64_t StreamSize = 0;
    bool LittleEndian = true;
    std::string TransferSyntax;
    int32_t SamplesPerPixel = 1;
    std::string Photometric;
    int32_t PlanarConfiguration = 0;
    int32_t NumberOfFrames = 1;
    int32_t PixelRepresentation = 0;
    int32_t Columns = 0, Rows = 0;
    int32_t BitsAllocated = 0, BitsStored = 0;
    double WindowCenter = -1, WindowWidth = -1;
    double RescaleIntercept = 0, RescaleSlope = 1;

    int64_t Remaining() const { return std::max<int64_t>(0, StreamSize - Stream.Position()); }
    bool Read(void* out, int64_t count) { return Stream.Read(out, count) == count; }
    uint16_t Fix16(uint16_t v, uint16_t group) const { return group != 2 && !LittleEndian ? Swap16(v) : v; }
    uint32_t Fix32(uint32_t v, uint16_t group) const { return group != 2 && !LittleEndian ? Swap32(v) : v; }
};

// Rescale, window and stretch: the samples of a gray (or per-byte colour) image to 0..top.
void Window(TDICOMContext& c, std::vector<int64_t>& values, int32_t top) {
    const bool on = c.WindowCenter != -1 && c.WindowWidth != -1;
    const double center = c.WindowCenter, width = c.WindowWidth;
    const double lo = std::trunc(center - 0.5 - (width - 1) / 2), hi = std::trunc(center - 0.5 + (width - 1) / 2);
    double offset = 0;
    int64_t smallest = INT64_MAX, largest = INT64_MIN;
    for (int64_t& sample : values) {
        // Kept finite and within 64 bits whatever slope and intercept the file gives.
        double v = std::clamp(double(sample) * c.RescaleSlope + c.RescaleIntercept, -1e15, 1e15);
        if (on) {
            if (v <= lo)
                v = 0;
            else if (v >= hi || width <= 1)
                v = top;
            else
                v = ((v - (center - 0.5)) / (width - 1) + 0.5) * top;
        }
        if (v < 0) offset = std::max(offset, -v);
        sample = int64_t(std::trunc(v + offset));
        smallest = std::min(smallest, sample);
        largest = std::max(largest, sample);
    }
    for (int64_t& sample : values)
        sample = largest > smallest ? int64_t(std::trunc(double(sample - smallest) / double(largest - smallest) * top))
                                    : std::clamp<int64_t>(sample, 0, top);
}

bool Monochrome1(const TDICOMContext& c) { return UpperCase(Trim(c.Photometric)) == "MONOCHROME1"; }

// The bitmap's samples (ie8g: Columns x SamplesPerPixel bytes a row; ie16g: Columns words) as
// numbers, signed when the pixel representation says so, and back.
std::vector<int64_t> Samples(TDICOMContext& c) {
    TIEBitmap& b = c.Bitmap;
    const bool wide = b.GetPixelFormat() == ie16g;
    const int32_t perRow = wide ? b.GetWidth() : b.GetWidth() * (b.GetPixelFormat() == ie24RGB ? 3 : 1);
    std::vector<int64_t> values;
    values.reserve(size_t(perRow) * size_t(b.GetHeight()));
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < perRow; ++x) {
            if (wide) {
                const uint16_t v = LE16(row + 2 * x);
                values.push_back(c.PixelRepresentation == 1 ? int64_t(int16_t(v)) : int64_t(v));
            } else {
                values.push_back(c.PixelRepresentation == 1 ? int64_t(int8_t(row[x])) : int64_t(row[x]));
            }
        }
    }
    return values;
}

void StoreSamples(TDICOMContext& c, const std::vector<int64_t>& values) {
    TIEBitmap& b = c.Bitmap;
    const bool wide = b.GetPixelFormat() == ie16g;
    const int32_t perRow = wide ? b.GetWidth() : b.GetWidth() * (b.GetPixelFormat() == ie24RGB ? 3 : 1);
    size_t i = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < perRow; ++x, ++i) {
            if (wide) {
                row[2 * x] = uint8_t(values[i]);
                row[2 * x + 1] = uint8_t(values[i] >> 8);
            } else {
                row[x] = uint8_t(values[i]);
            }
        }
    }
}

void Finish(TDICOMContext& c, bool window) {
    if (window) {
        std::vector<int64_t> values = Samples(c);
        Window(c, values, c.Bitmap.GetPixelFormat() == ie16g ? 65535 : 255);
        StoreSamples(c, values);
    }
    if (!Monochrome1(c)) return;
    const bool wide = c.Bitmap.GetPixelFormat() == ie16g;
    // The bitmap's own width: a JPEG frame need not have the size the header gives.
    const int32_t width = c.Bitmap.GetWidth();
    const int32_t bytes = wide ? width * 2 : width * (c.Bitmap.GetPixelFormat() == ie24RGB ? 3 : 1);
    for (int32_t y = 0; y < c.Bitmap.GetHeight(); ++y) {
        uint8_t* row = c.Bitmap.GetScanline(y);
        for (int32_t x = 0; x < bytes; ++x) row[x] = uint8_t(~row[x]);
    }
}

// One PackBits segment of a frame held in memory, into count bytes.
std::vector<uint8_t> DecodeSegment(const std::vector<uint8_t>& frame, uint32_t offset, size_t count) {
    std::vector<uint8_t> out;
    out.reserve(count);
    size_t pos = offset;
    while (out.size() < count && pos < frame.size()) {
        const auto control = int8_t(frame[pos++]);
        if (control >= 0) {
            for (int32_t i = 0; i <= control && pos < frame.size() && out.size() < count; ++i) out.push_back(frame[pos++]);
        } else if (control != -128) {
            if (pos >= frame.size()) break;
            const uint8_t value = frame[pos++];
            for (int32_t i = 0; i < 1 - control && out.size() < count; ++i) out.push_back(value);
        }
    }
    out.resize(count, 0);
    return out;
}

bool Allocate(TDICOMContext& c, TIEPixelFormat format) {
    if (!c.Bitmap.Allocate(c.Columns, c.Rows, format)) return false;
    c.Bitmap.Fill(0);
    return true;
}

void DecodePixels(TDICOMContext& c, int64_t frameLength) {
    TStream& s = c.Stream;
    const int64_t pixels = int64_t(c.Columns) * c.Rows;
    const bool gray = c.SamplesPerPixel == 1, colour = c.SamplesPerPixel == 3;
    const std::string& ts = c.TransferSyntax;

    if (ts == "1.2.840.10008.1.2.4.50") {
        TIOParamsVals jpegParams(nullptr);
        ReadJPEGStream(s, nullptr, c.Bitmap, true, -1, true, true, false, false, false, false, c.Progress, jpegParams);
        if (!Aborted(c.Progress) && gray && c.Bitmap.GetPixelFormat() == ie8g) Finish(c, true);
        return;
    }
    if (ts == "1.2.840.10008.1.2.4.70" || ts == "1.2.840.10008.1.2.4.57") {
        // Every sample takes at least one bit of coded data.
        const int64_t size = c.Remaining();
        if (pixels * c.SamplesPerPixel > size * 8) {
            Abort(c.Progress);
            return;
        }
        if (gray && c.BitsStored > 8 && c.BitsStored <= 16) {
            std::vector<uint16_t> samples(static_cast<size_t>(pixels));
            if (!DecodeLosslessJPEG(s, samples.data(), nullptr, size, pixels) || !Allocate(c, ie16g)) {
                Abort(c.Progress);
                return;
            }
            for (int32_t y = 0; y < c.Rows; ++y)
                std::memcpy(c.Bitmap.GetScanline(y), samples.data() + size_t(y) * size_t(c.Columns), size_t(c.Columns) * 2);
            Finish(c, true);
        } else if ((gray || colour) && c.BitsStored <= 8) {
            std::vector<uint8_t> samples(size_t(pixels) * size_t(c.SamplesPerPixel));
            if (!DecodeLosslessJPEG(s, nullptr, samples.data(), size, int64_t(samples.size())) ||
                !Allocate(c, gray ? ie8g : ie24RGB)) {
                Abort(c.Progress);
                return;
            }
            const size_t rowBytes = size_t(c.Columns) * size_t(c.SamplesPerPixel);
            for (int32_t y = 0; y < c.Rows; ++y)
                std::memcpy(c.Bitmap.GetScanline(y), samples.data() + size_t(y) * rowBytes, rowBytes);
            if (gray)
                Finish(c, true);
            else
                ReorderRGBChannels(c.Bitmap, "RGB", nullptr, nullptr);
        } else {
            Abort(c.Progress);
        }
        return;
    }
    if (ts == "1.2.840.10008.1.2.5") {
        // The frame in memory: a 64-byte header of segment count and offsets, then the segments.
        const int64_t length = std::min(frameLength, c.Remaining());
        std::vector<uint8_t> frame(static_cast<size_t>(std::max<int64_t>(length, 0)));
        const bool wide = gray && c.BitsAllocated > 8 && c.BitsAllocated <= 16;
        if (frame.size() < 64 || !c.Read(frame.data(), int64_t(frame.size())) || !(gray || colour) ||
            (colour && c.BitsAllocated > 8) || c.BitsAllocated > 16 || pixels > int64_t(frame.size()) * 128) {
            Abort(c.Progress);
            return;
        }
        if (!Allocate(c, wide ? ie16g : gray ? ie8g : ie24RGB)) {
            Abort(c.Progress);
            return;
        }
        const int32_t segments = wide ? 2 : c.SamplesPerPixel;
        std::vector<std::vector<uint8_t>> planes;
        for (int32_t k = 0; k < segments; ++k)
            planes.push_back(DecodeSegment(frame, LE32(frame.data() + 4 + 4 * k), size_t(pixels)));
        for (int32_t y = 0; y < c.Rows; ++y) {
            uint8_t* row = c.Bitmap.GetScanline(y);
            for (int32_t x = 0; x < c.Columns; ++x) {
                const size_t i = size_t(y) * size_t(c.Columns) + size_t(x);
                if (wide) {
                    row[2 * x] = planes[1][i];
                    row[2 * x + 1] = planes[0][i];
                } else if (gray) {
                    row[x] = planes[0][i];
                } else {
                    row[3 * x] = planes[2][i];
                    row[3 * x + 1] = planes[1][i];
                    row[3 * x + 2] = planes[0][i];
                }
            }
        }
        Finish(c, true);
        return;
    }

    // Native data: the samples must all be there before an image is made.
    const int32_t bytesPerSample = c.BitsAllocated > 8 ? 2 : 1;
    if (!(gray || (colour && bytesPerSample == 1)) || c.BitsAllocated > 16) {
        Abort(c.Progress);
        return;
    }
    const int64_t needed = pixels * c.SamplesPerPixel * bytesPerSample;
    if (needed > c.Remaining()) {
        Abort(c.Progress);
        return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(needed));
    if (!c.Read(data.data(), needed) || !Allocate(c, bytesPerSample == 2 ? ie16g : gray ? ie8g : ie24RGB)) {
        Abort(c.Progress);
        return;
    }
    const int32_t shift = std::clamp(8 - c.BitsStored, 0, 7);
    for (int32_t y = 0; y < c.Rows; ++y) {
        uint8_t* row = c.Bitmap.GetScanline(y);
        for (int32_t x = 0; x < c.Columns; ++x) {
            const size_t i = size_t(y) * size_t(c.Columns) + size_t(x);
            if (bytesPerSample == 2) {
                uint16_t v = LE16(&data[2 * i]);
                if (!c.LittleEndian) v = Swap16(v);
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
            } else if (gray) {
                row[x] = uint8_t(data[i] << shift);
            } else {
                const size_t plane = size_t(pixels);
                const uint8_t r = c.PlanarConfiguration == 1 ? data[i] : data[3 * i];
                const uint8_t g = c.PlanarConfiguration == 1 ? data[plane + i] : data[3 * i + 1];
                const uint8_t b = c.PlanarConfiguration == 1 ? data[2 * plane + i] : data[3 * i + 2];
                row[3 * x] = uint8_t(b << shift);
                row[3 * x + 1] = uint8_t(g << shift);
                row[3 * x + 2] = uint8_t(r << shift);
            }
        }
    }
    Finish(c, bytesPerSample == 2);
}

// The pixel data element: frame selection for encapsulated data, then the decoding.
void ReadPixelData(TDICOMContext& c) {
    uint8_t tag[4] = {};
    const int64_t valueStart = c.Stream.Position();
    // Native data shorter than an item tag is still native data.
    const bool item = c.Read(tag, 4) && LE16(tag) == 0xFFFE && LE16(tag + 2) == 0xE000;
    int64_t frameLength = c.Remaining();
    if (item) {
        uint8_t word[4];
        if (!c.Read(word, 4)) {
            Abort(c.Progress);
            return;
        }
        const uint32_t tableLength = LE32(word);
        if (tableLength > 0) {
            if (tableLength > c.Remaining() || tableLength % 4 != 0) {
                Abort(c.Progress);
                return;
            }
            std::vector<uint8_t> table(tableLength);
            c.Read(table.data(), tableLength);
            const int32_t frames = std::max(1, std::min(c.NumberOfFrames, int32_t(tableLength / 4)));
            const int32_t index = std::clamp(c.Params.DICOMImageIndex, 0, frames - 1);
            c.Params.SetImageIndex(index);
            const uint32_t offset = LE32(&table[size_t(index) * 4]);
            if (offset > c.Remaining()) {
                Abort(c.Progress);
                return;
            }
            c.Stream.Seek(offset, TSeekOrigin::soCurrent);
        }
        if (!c.Read(tag, 4) || LE16(tag) != 0xFFFE || LE16(tag + 2) != 0xE000 || !c.Read(word, 4)) {
            Abort(c.Progress);
            return;
        }
        frameLength = LE32(word);
    } else {
        c.Stream.SetPosition(valueStart);
    }
    DecodePixels(c, frameLength);
}

}  // namespace

bool CheckDICOMStream(TStream& stream) { return iesignature::IsDICOM(stream); }

void ReadDICOMStream(TStream& stream, TIOParamsVals& params, TIEBitmap& bitmap, bool headerOnly,
                     TProgressRec& progress) {
    TDICOMContext c(stream, params, bitmap, progress);
    c.StreamSize = stream.Size();
    params.DICOMTags->Clear();
    const int64_t start = stream.Position();
    uint8_t magic[4] = {};
    stream.Seek(128, TSeekOrigin::soCurrent);
    if (stream.Read(magic, 4) != 4 || std::memcmp(magic, "DICM", 4) != 0) stream.SetPosition(start);

    while (c.Remaining() >= 8 && !Aborted(progress)) {
        // Group, element, then (explicit) representation and length.
        uint8_t head[8];
        c.Read(head, 8);
        uint16_t group = LE16(head), element = LE16(head + 2);
        if (group != 2 && !c.LittleEndian) {
            group = Swap16(group);
            element = Swap16(element);
        }
        std::string vr = DictionaryVR(group, element);
        const bool explicitVR = group == 2 || (head[4] >= 'A' && head[4] <= 'Z' && head[5] >= 'A' && head[5] <= 'Z');
        uint32_t length = 0;
        if (explicitVR && vr != "!!") {
            const std::string fileVR(reinterpret_cast<const char*>(head + 4), 2);
            if (vr == "xs") vr = fileVR;
            if (HasLongLength(fileVR)) {
                uint8_t longLength[4];
                if (!c.Read(longLength, 4)) break;
                length = c.Fix32(LE32(longLength), group);
            } else {
                length = c.Fix16(LE16(head + 6), group);
            }
        } else {
            length = c.Fix32(LE32(head + 4), group);
        }

        if (group == 0x7FE0 && element == 0x0010) {
            params.BitsPerSample = c.BitsStored;
            params.SamplesPerPixel = c.SamplesPerPixel;
            params.Width = c.Columns;
            params.Height = c.Rows;
            params.SetImageCount(c.NumberOfFrames);
            if (headerOnly) return;
            if (c.Columns <= 0 || c.Rows <= 0) {
                Abort(progress);
                return;
            }
            ReadPixelData(c);
            return;
        }
        if (length == UndefinedLength || length == 0) {
            if (length == 0) params.DICOMTags->AddTag(group, element, 0, nullptr, vr);
            continue;
        }
        if (length > c.Remaining()) {
            Abort(progress);
            return;
        }
        std::vector<uint8_t> value(size_t(length) + 1, 0);
        c.Read(value.data(), length);
        const int32_t size = ValueSize(vr);
        uint32_t number = 0;
        if (int64_t(length) == size && size <= 4)
            number = size == 1 ? value[0] : size == 2 ? c.Fix16(LE16(value.data()), group) : c.Fix32(LE32(value.data()), group);
        params.DICOMTags->AddTag(group, element, int32_t(length), value.data(), vr);
        const std::string text(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), length));

        if (group == 0x0002 && element == 0x0010) {
            c.TransferSyntax = Trim(text);
            if (c.TransferSyntax == "1.2.840.10008.1.2.2") c.LittleEndian = false;
        } else if (group == 0x0028) {
            switch (element) {
                case 0x0002: c.SamplesPerPixel = int32_t(number); break;
                case 0x0004: c.Photometric = text; break;
                case 0x0006: c.PlanarConfiguration = int32_t(number); break;
                case 0x0008:
                    // A frame count that is not a number is a damaged header.
                    if (!TryStrToInt(Trim(text), c.NumberOfFrames) || c.NumberOfFrames < 1) {
                        Abort(progress);
                        return;
                    }
                    break;
                case 0x0010: c.Rows = int32_t(number); break;
                case 0x0011: c.Columns = int32_t(number); break;
                case 0x0100:
                    c.BitsAllocated = int32_t(number);
                    if (c.BitsStored == 0) c.BitsStored = c.BitsAllocated;
                    break;
                case 0x0101:
                    c.BitsStored = int32_t(number);
                    if (c.BitsAllocated == 0) c.BitsAllocated = c.BitsStored;
                    break;
                case 0x0103: c.PixelRepresentation = int32_t(number); break;
                case 0x1050: c.WindowCenter = FirstDecimal(text); if (c.WindowCenter == 0) c.WindowCenter = -1; break;
                case 0x1051: c.WindowWidth = FirstDecimal(text); break;
                case 0x1052: c.RescaleIntercept = FirstDecimal(text); break;
                case 0x1053: c.RescaleSlope = FirstDecimal(text); break;
                default: break;
            }
        }
    }
    // No pixel data: nothing was read.
    params.SetImageCount(c.NumberOfFrames);
    if (!headerOnly) Abort(progress);
}
