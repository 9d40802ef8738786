#include "platform/security_descriptor.h"

ConvertStringSecurityDescriptorFn LookUpStringSecurityDescriptorConverter() { return nullptr; }
