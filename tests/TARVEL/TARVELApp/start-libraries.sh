#!/usr/bin/env bash
# The app's program loads neither the transport library nor Qt's network module when it starts:
# each brings a dozen libraries of its own that every start would load and bind before the panel
# can show. The HTTPS client opens the transport library for its first exchange.
#   usage: start-libraries.sh PROGRAM
set -euo pipefail
libraries=$(ldd "$1")
if grep -E 'lib(curl|Qt6Network)\.so' <<<"$libraries"; then
  echo "$1 loads the libraries above when it starts"
  exit 1
fi
