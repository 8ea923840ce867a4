// The RDMA engine's device record as the 40-gigabit module holds it: the
// release path tears the engine down when its control queue pair exists.
#pragma once

struct qfiw_sc_cqp;

struct qfiw_dev {
  qfiw_sc_cqp* cqp;  // non-null once the engine was brought up
};
