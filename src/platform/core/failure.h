// A failure raised by a service inside an operation (a file that cannot be written, say). It ends
// the operation; the engine writes it to the error log with the component and operation named and
// goes on.
#pragma once

#include <stdexcept>

namespace aula {

class ServiceFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace aula
