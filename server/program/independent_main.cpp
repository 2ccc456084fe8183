/*
 * Runs the worker thread: it reads the arguments, prepares the PC, runs the listener in a restart
 * loop and then shuts down in a fixed order. Each attempt builds a fresh io_context, publishes it
 * in program_state so a close request can stop it, resolves the address and runs the server until
 * it stops. prepare_pc records in worker_settings the proxy host it wrote, and shut_down removes
 * just that entry and the Firefox overrides after the Wacom threads have ended.
 */
#include "program/independent_main.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "listener/server.hpp"
#include "listener/tls_setup.hpp"
#include "program/command_line.hpp"
#include "program/console.hpp"
#include "program/program_state.hpp"
#include "program/wrong_pass_phrase.hpp"
#include "protocol/trace.hpp"
#include "utilities/ansi.hpp"
#include "utilities/iequals.hpp"
#include "utilities/module_file.hpp"
#include "wacom/wacom_threads.hpp"

namespace websocket::applications::vtpadserver {

namespace {

using namespace std::chrono_literals;

// The root certificate that earlier releases installed and that this one replaces.
constexpr const char* old_ca_thumbprint = "7C:21:E4:0B:93:5A:D8:61:2F:4E:B7:90:C3:18:A6:5D:0E:F2:49:8B";
// Compared with the whole exception text: a wrong pass phrase for the key ends the loop instead of
// retrying.
constexpr const char* bad_decrypt = "use_private_key_file: bad decrypt";
// Trace: the counter is checked before it grows, so failures 1 to 1001 retry at once and the
// 1002nd ends the loop.
constexpr unsigned max_failures_before_first_start = 1000;
// After a listener has run once, failures are retried for ever, so they are spaced out.
constexpr std::chrono::milliseconds first_retry_delay = 50ms;
// Cap of the doubling delay: 50, 100, 200, 400, 800, 1600 ms, then 3200 is cut to 3000 ms.
constexpr std::chrono::milliseconds max_retry_delay = 3s;
// How long shut_down waits for Wacom threads before it goes on with a warning.
constexpr std::chrono::milliseconds wacom_threads_end_wait = 5s;

struct worker_settings {
  listen_settings listen;
  tstring host_name;
  tstring certificate_path;
  tstring key_path;
  // The name the proxy bypass was written for; none when no entry was made.
  std::optional<tstring> proxy_host;
};

void prepare_pc(worker_settings& settings, pc_preparation& preparation) {
  if (!settings.listen.keep_old_ca_certificate) preparation.remove_old_ca_certificate(old_ca_thumbprint);
  settings.host_name = preparation.get_ip_mapping_name_from_the_hosts_file();
  const bool default_address = utilities::iequals(settings.listen.address, L"127.0.0.1");
  const tstring& port = settings.listen.port;
  if (!settings.host_name.empty())
    preparation.add_firefox_certificate_override(port, settings.certificate_path, settings.host_name);
  else if (!default_address)
    preparation.add_firefox_certificate_override(port, settings.certificate_path, settings.listen.address);
  preparation.add_firefox_certificate_override(port, settings.certificate_path, L"localhost");
  preparation.add_firefox_certificate_override(port, settings.certificate_path, L"127.0.0.1");

  // The proxy bypass uses the same host choice; with the default address and no name, no entry is
  // written and proxy_host stays empty.
  if (!settings.host_name.empty())
    settings.proxy_host = settings.host_name;
  else if (!default_address)
    settings.proxy_host = settings.listen.address;
  if (settings.proxy_host) preparation.write_proxy_settings_in_registry(*settings.proxy_host, port);
}

// The device and the Wacom threads end first, then the window is closed so the main thread's loop
// ends even when the worker stopped on its own, and last the PC preparation is undone.
void shut_down(const worker_settings& settings, pc_preparation& preparation) {
  VTControlExit();
  if (wacom_mode()) release_wacom_support();
  // A Wacom reader that its close had to let go still runs in the Wacom library, which the
  // process's end would take away under it.
  if (!wacom_threads::join_all(wacom_threads_end_wait))
    utilities::trace(L"WARNING: a thread of the Wacom support did not end");
  program_state::process().close_window();
  // Only an entry prepare_pc actually wrote is removed, with the same host and port.
  if (settings.proxy_host) preparation.remove_proxy_settings_from_registry(*settings.proxy_host, settings.listen.port);
  preparation.remove_firefox_certificate_overrides(settings.certificate_path);
  // OpenSSL 3 frees its process-wide state by itself when the process ends; freeing it
  // here would break the driver threads that may still use it.
}

// The address and port go to the resolver as narrow text; only the first result is used.
boost::asio::ip::tcp::endpoint resolve(boost::asio::io_context& io_context, const listen_settings& listen) {
  boost::asio::ip::tcp::resolver resolver(io_context);
  const auto results = resolver.resolve(utilities::wide_to_ansi(listen.address), utilities::wide_to_ansi(listen.port));
  return results.begin()->endpoint();
}

// The attempts of the restart loop. Returns when the program is to end.
void run_servers(const worker_settings& settings) {
  // first_run stays true until a listener has started once; it decides between the two retry rules
  // below.
  program_state& state = program_state::process();
  bool first_run = true;
  unsigned exceptions_counter = 0;
  std::chrono::milliseconds retry_delay = first_retry_delay;
  for (;;) {
    if (first_run) {
      console_write(console_stream::output, L"Server address: " + settings.listen.address);
      console_write(console_stream::output, L"Server port: " + settings.listen.port);
    }
    console_write(console_stream::output, L"Server is starting up...");
    try {
      boost::asio::io_context io_context;
      // Declared right after io_context, so the service is withdrawn before it is destroyed,
      // including when an exception unwinds this attempt.
      const published_io_context published(state, io_context);
      // A close request that came before this attempt ends the loop without starting a listener.
      if (!published) return;
      const auto endpoint = resolve(io_context, settings.listen);
      server listener(io_context, endpoint);
      console_write(console_stream::output, L"Server has been started.");
      if (first_run) console_write(console_stream::output, L"Press Ctrl+C (Ctrl+Break) to exit.", 2);
      first_run = false;
      // A successful start makes the next failure wait the shortest delay again.
      retry_delay = first_retry_delay;
      listener.run();
      // run returns when the I/O service stops, which follows request_close, so the loop ends.
      return;
    } catch (const std::exception& e) {
      const std::string what = e.what();
      console_write(console_stream::error, L"EXCEPTION: in independent_main(),  what: " + utilities::ansi_to_wide(what), 2);
      if (what == bad_decrypt) {
        show_wrong_pass_phrase_box(settings.key_path, settings.certificate_path);
        return;
      }
      // Before any start, failures are retried without a pause, stopped only by the count or a
      // close request.
      if (first_run) {
        if (exceptions_counter > max_failures_before_first_start) {
          console_write(console_stream::output, L"Server: exceptions_counter > 1000", 2);
          return;
        }
        ++exceptions_counter;
        if (state.close_requested()) return;
      } else {
        exceptions_counter = 0;
        // After a start, the wait ends early with true when a close request comes, and the loop
        // ends.
        if (state.wait_for_close(retry_delay)) return;
        retry_delay = std::min(retry_delay * 2, max_retry_delay);
      }
    }
  }
}

}  // namespace

// The usage text is printed when no argument was given, but the start goes on with the default
// address and port.
int independent_main(const std::vector<tstring>& arguments, pc_preparation& preparation) {
  if (wacom_mode()) release_wacom_support();
  worker_settings settings;
  settings.listen = read_arguments(arguments);
  const tstring folder = utilities::get_module_directory();
  settings.certificate_path = folder + L"/" + certificate_file_name;
  // Both files are looked for in the program's own folder.
  settings.key_path = folder + L"/" + private_key_file_name;
  if (settings.listen.show_usage) console_write(console_stream::error, usage_text(), 0);
  prepare_pc(settings, preparation);
  run_servers(settings);
  // Runs after every way out of run_servers, including the wrong pass phrase and too many
  // failures.
  shut_down(settings, preparation);
  return 0;
}

}  // namespace websocket::applications::vtpadserver
