"""A scanner device that speaks the driver's wire protocol.

It answers the root-reference exchange (TCP port 9500, or a still-image
channel stood in for by a Unix-domain socket) and serves GIOP 1.0 requests
in CDR from a table of objects, with faults that tests can switch on.
Standard library only; it shares nothing with the driver's own marshalling.
"""
