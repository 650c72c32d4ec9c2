// Sample waybills of the scan station (ids 48001 to 48003): the waybills of
// the three sample input records that brantle-place-samples puts into a
// program folder's DATA/recinput.dat, which carry these ids, so that a
// print from the station shows the scanned parcel's own waybill.  Numbers
// SM80000001 to SM80000003, transfer numbers ST80000001 to ST80000003, with
// the input records' kinds, destinations, weights, pieces and receivers.
// They belong to a customer of their own, 48000 (a waybill loads only with
// its customer), kept at no station, as the streamlined entry's customer is,
// so that no station's customer lists show it: an account bound to no
// station, such as admin, finds them, a station's operator does not.  They are
// stored without an amount and dated 2020, so that no other customer's
// totals and no recent list count them.
#include "localserver/Database.h"

namespace localserver {

namespace {

const char kScanStationSql[] = R"SQL(
INSERT INTO client_arc(icid,cunitname,cunitnamee,caccount,cstation,ckind,nactive,ccity,ccitye,cphone,
  npayway) VALUES
 (48000,'扫描站样例客户','Scan Station Sample Co.','C48000','','普通',0,'深圳','Shenzhen',
  '0755-48000000',0);

INSERT INTO client_rec(irid,icid,cnum,cserviceno,cemskind,cdes,fweight,iitem,creceiver,ccity,ccountry,
  caddrfrom,ddate,dsysdate,nstate,cinput,famount,bpay,ifid,npayway) VALUES
 (48001,48000,'SM80000001','ST80000001','ZIZ国际','美国',1.5,1,'John Smith','Seattle','US','深圳',
  '2020-06-01 00:00:00','2020-06-01 09:00:00',0,'管理员',0,0,0,0),
 (48002,48000,'SM80000002','ST80000002','ZIZ国际','日本',2.25,2,'佐藤花子','Tokyo','JP','深圳',
  '2020-06-01 00:00:00','2020-06-01 09:00:00',0,'管理员',0,0,0,0),
 (48003,48000,'SM80000003','ST80000003','ZIZ国际','美国',0.75,1,'Mary Jones','San Francisco','US','深圳',
  '2020-06-01 00:00:00','2020-06-01 09:00:00',0,'管理员',0,0,0,0);
)SQL";

}  // namespace

void LoadSampleScanStation(Database& db) { db.Exec(kScanStationSql); }

}  // namespace localserver
