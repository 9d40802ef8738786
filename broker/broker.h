// The broker as its callers see it: the language mapping's objects, requests,
// environments, records and the kit they are made from, sequences, arrays and
// argument lists, strings and values, the servants a stub may reach in process,
// bound types and type descriptions, the CDR streams that values are read
// from and written to, the connection end point, the root-reference
// exchanges, the reading of reference text and the broker's start-up. The
// generated protocol code and the scan job client include this header and no
// other of the broker's.
#pragma once

#include "broker/core/any.h"
#include "broker/core/arg_list.h"
#include "broker/core/bound_type.h"
#include "broker/core/call_info.h"
#include "broker/core/enum_face.h"
#include "broker/core/exception_face.h"
#include "broker/core/idl_types.h"
#include "broker/core/nembro_servant.h"
#include "broker/core/nembro_string.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_arg.h"
#include "broker/core/qvl_array.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_object.h"
#include "broker/core/qvl_octet_sequence.h"
#include "broker/core/qvl_request.h"
#include "broker/core/qvl_sequence.h"
#include "broker/core/record_kit.h"
#include "broker/core/representation_list.h"
#include "broker/core/sequence_face.h"
#include "broker/core/servant_use.h"
#include "broker/core/static_type.h"
#include "broker/core/storage_mode.h"
#include "broker/core/struct_face.h"
#include "broker/core/system_exception.h"
#include "broker/core/type_ref.h"
#include "broker/core/union_face.h"
#include "broker/core/value.h"
#include "broker/transport/cdr/cdr_in_stream.h"
#include "broker/transport/cdr/cdr_out_stream.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/giop/stringified_reference.h"
#include "broker/transport/startup/broker_init.h"
#include "broker/transport/tcp/iiop_root_reference.h"
#include "broker/transport/usb/usb_transport.h"
