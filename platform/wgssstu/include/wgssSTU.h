/* The Wacom STU library as the Wacom support calls it: two exported entries, a table of
   function pointers and the records read from it. Only what the support uses is declared.
   Offsets are the byte offsets a 32-bit table gives its entries; on this 64-bit build an
   entry sits in slot offset / 4 of an array of pointers, so the offsets stay the contract. */
#ifndef VTPAD_WGSSSTU_H
#define VTPAD_WGSSSTU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the table in bytes as the 32-bit library counts them: 152 entries. */
#define WGSS_FUNCTION_TABLE_SIZE 608u
#define WGSS_FUNCTION_TABLE_SLOTS (WGSS_FUNCTION_TABLE_SIZE / 4u)
#define WGSS_SLOT(offset) ((offset) / 4u)

/* Entry offsets. */
#define WGSS_LIST_DEVICES 0x14u
#define WGSS_QUEUE_RELEASE 0x1Cu
#define WGSS_QUEUE_READ 0x38u
#define WGSS_CONNECT 0x64u
#define WGSS_DISPATCH 0x128u
#define WGSS_TABLET_CREATE 0x12Cu
#define WGSS_TABLET_DESTROY 0x134u
#define WGSS_TABLET_ATTACH 0x138u
#define WGSS_TABLET_DISCONNECT 0x144u
#define WGSS_TABLET_CREATE_QUEUE 0x14Cu
#define WGSS_TABLET_ENCODING_SUPPORT 0x154u
#define WGSS_TABLET_REPORT_SUPPORTED 0x15Cu
#define WGSS_TABLET_INFORMATION 0x168u
#define WGSS_TABLET_CAPABILITY 0x16Cu
#define WGSS_TABLET_RESET 0x198u
#define WGSS_TABLET_INKING 0x1A0u
#define WGSS_TABLET_WRITE_IMAGE 0x1ACu
#define WGSS_TABLET_PEN_AREA 0x1C8u
#define WGSS_TABLET_MODE 0x1D8u
#define WGSS_ENCODING_FLAGS 0x228u
#define WGSS_TABLET_PRODUCT_ID 0x238u

/* Results. */
#define WGSS_OK 0
#define WGSS_FAILED 1
#define WGSS_INVALID_ARGUMENT 3
#define WGSS_INVALID_HANDLE 6
#define WGSS_NOT_CONNECTED 11
#define WGSS_DEVICE_GONE 12

/* Sizes the caller passes. */
#define WGSS_DEVICE_RECORD_SIZE 16u
#define WGSS_CAPABILITY_RECORD_SIZE 16u
#define WGSS_PEN_AREA_SIZE 8u
#define WGSS_HANDLER_TABLE_SIZE 36u /* nine handlers, counted as the 32-bit library does */
#define WGSS_HANDLER_TABLE_SLOTS 9u
#define WGSS_INFORMATION_REPORT 0x11u
#define WGSS_MODE_REPORT 0x32u

/* Report ids of the reports a queue hands out: one pen record follows the id. */
#define WGSS_REPORT_PEN8 0x01u
#define WGSS_REPORT_PEN10 0x02u

typedef uintptr_t wgss_handle;

/* Called for each pen record; answers 1 when the record is not of its size, 0 when handled. */
typedef int32_t (*wgss_report_handler)(void* context, uint32_t size, const uint8_t* record);
/* Asked while a read waits: non-zero ends the wait with no report. */
typedef int32_t (*wgss_read_predicate)(void* context);

typedef int32_t (*wgss_list_devices_fn)(uint32_t record_size, uint32_t* count, void** list);
typedef int32_t (*wgss_queue_release_fn)(wgss_handle queue);
typedef int32_t (*wgss_queue_read_fn)(wgss_handle queue, void* context, wgss_read_predicate predicate,
                                      uint8_t** report, uint32_t* length, int32_t* taken);
typedef int32_t (*wgss_connect_fn)(uint32_t record_size, const void* device_record, int32_t exclusive,
                                   wgss_handle* connection);
typedef int32_t (*wgss_dispatch_fn)(uint32_t table_size, const wgss_report_handler* handlers, void* context,
                                    const uint8_t* report, uint32_t length, int32_t* handled, int32_t* taken);
typedef int32_t (*wgss_tablet_create_fn)(wgss_handle* tablet);
typedef int32_t (*wgss_tablet_fn)(wgss_handle tablet);
typedef int32_t (*wgss_tablet_attach_fn)(wgss_handle tablet, wgss_handle connection);
typedef int32_t (*wgss_tablet_create_queue_fn)(wgss_handle tablet, wgss_handle* queue);
typedef int32_t (*wgss_tablet_u32_fn)(wgss_handle tablet, uint32_t* value);
typedef int32_t (*wgss_tablet_report_supported_fn)(wgss_handle tablet, uint8_t report_id, uint32_t* supported);
typedef int32_t (*wgss_tablet_information_fn)(wgss_handle tablet, uint8_t report_id, uint8_t** record);
typedef int32_t (*wgss_tablet_capability_fn)(wgss_handle tablet, uint32_t size, uint8_t** record);
typedef int32_t (*wgss_tablet_byte_fn)(wgss_handle tablet, uint8_t value);
typedef int32_t (*wgss_tablet_write_image_fn)(wgss_handle tablet, uint8_t mode, const uint8_t* image,
                                              uint32_t size);
typedef int32_t (*wgss_tablet_pen_area_fn)(wgss_handle tablet, uint32_t size, const uint16_t* area);
typedef int32_t (*wgss_encoding_flags_fn)(uint16_t product_id, uint8_t capability_byte, uint8_t* flags);
typedef int32_t (*wgss_tablet_product_id_fn)(wgss_handle tablet, uint16_t* product_id);

/* The two exported entries: the table (released with WacomGSS_free) and the release of
   anything the library hands out. */
typedef int32_t (*wgss_get_function_table_fn)(uint32_t size, void** table);
typedef void (*wgss_free_fn)(void* block);

#ifdef __cplusplus
}
#endif

#endif
