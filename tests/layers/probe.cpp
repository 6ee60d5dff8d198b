// One include, named by the build (SORVANTA_PROBE_HEADER), compiled as a part
// of one library: whether that library may reach the header.
#include SORVANTA_PROBE_HEADER
