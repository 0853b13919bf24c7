#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "core/publish/Publish.h"

using namespace tervo;

namespace {

std::tm at(int year, int mon, int day, int h, int m, int s, long offsetSeconds) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_gmtoff = offsetSeconds;
    return t;
}

}  // namespace

TEST(Publish, TopicsAndPayloadsPerChannelAndOccurrence) {
    EXPECT_EQ(isoTimeText(at(2004, 3, 4, 15, 30, 0, 8 * 3600)), "2004-03-04T15:30:00+08:00");
    EXPECT_EQ(isoTimeText(at(2026, 12, 7, 1, 2, 3, -(3 * 3600 + 1800))),
              "2026-12-07T01:02:03-03:30");
    EXPECT_EQ(isoTimeText(at(2026, 1, 1, 0, 0, 0, 0)), "2026-01-01T00:00:00+00:00");

    PublishTopics topics("plant/pc+1", "炉#1", {"炉温", "", "炉温", "a/b", "events"},
                         {"超温", "过\"低"});
    EXPECT_EQ(topics.status(), "tervo/plant_pc_1/status");
    EXPECT_EQ(topics.events(), "tervo/plant_pc_1/炉_1/events");
    ASSERT_EQ(topics.channelCount(), 5u);
    EXPECT_EQ(topics.channel(0), "tervo/plant_pc_1/炉_1/炉温");
    EXPECT_EQ(topics.channel(1), "tervo/plant_pc_1/炉_1/__1") << "empty name";
    EXPECT_EQ(topics.channel(2), "tervo/plant_pc_1/炉_1/炉温_2") << "repeated name";
    EXPECT_EQ(topics.channel(3), "tervo/plant_pc_1/炉_1/a_b");
    EXPECT_EQ(topics.channel(4), "tervo/plant_pc_1/炉_1/events_4") << "never the events topic";

    const double values[] = {25.0, kNoValue, -0.1, 1e300, std::nan("")};
    const auto messages = topics.cycleMessages(at(2004, 3, 4, 15, 30, 0, 8 * 3600), values);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].topic, topics.channel(0));
    EXPECT_FALSE(messages[0].retain);
    EXPECT_EQ(messages[0].payload,
              R"({"time":"2004-03-04T15:30:00+08:00","channel":0,"name":"炉温","value":25})");
    EXPECT_EQ(messages[1].payload,
              R"({"time":"2004-03-04T15:30:00+08:00","channel":1,"name":"","value":null})");
    EXPECT_NE(messages[2].payload.find(R"("value":-0.1})"), std::string::npos)
        << "the shortest text that reads back exactly";
    EXPECT_NE(messages[3].payload.find(R"("value":1e+300})"), std::string::npos);
    EXPECT_NE(messages[4].payload.find(R"("value":null})"), std::string::npos) << "NaN is no JSON";

    EXPECT_EQ(topics.occurrenceMessage(at(2004, 3, 4, 15, 30, 5, 8 * 3600), 1).payload,
              R"({"time":"2004-03-04T15:30:05+08:00","event":1,"name":"过\"低"})");
    EXPECT_EQ(topics.occurrenceMessage(at(2004, 3, 4, 15, 30, 5, 8 * 3600), 7).payload,
              R"({"time":"2004-03-04T15:30:05+08:00","event":7,"name":""})");
    EXPECT_EQ(jsonString("a\\b\n\x01"), R"("a\\b\u000a\u0001")");
}

TEST(Publish, MetricsCountExchangesRowsAndRenderTheTextFormat) {
    Metrics m;
    m.reset("w\"1", {"炉温", "设定"});
    std::string text = metricsText(m);
    EXPECT_NE(text.find("tervo_channel_value{work=\"w\\\"1\",channel=\"炉温\",index=\"0\"} NaN\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("tervo_channel_last_good_reading_timestamp_seconds{"), std::string::npos)
        << "no good reading yet";

    LinkRequest read;
    read.port = 0;
    LinkResult good;
    good.value = 25.0;
    m.countExchange(read, good);
    m.countExchange(read, LinkResult{});
    LinkRequest write;
    write.kind = LinkRequest::Kind::Write;
    write.port = 1;
    LinkResult nak;
    nak.writeReply = 0x15;
    m.countExchange(write, nak);
    m.countExchange(write, LinkResult{});
    LinkResult ack;
    ack.writeReply = kACK;
    m.countExchange(write, ack);

    // Each attempt on the line counts with its own reason and round trip.
    auto attempt = [](LinkReason reason, double ms) {
        ExchangeRecord e;
        e.address = 3;
        e.reason = reason;
        e.roundTripMs = ms;
        return e;
    };
    LinkResult retried;
    retried.value = 25.0;
    retried.exchanges = {attempt(LinkReason::NoReply, 70), attempt(LinkReason::BadBlockCheck, 15),
                         attempt(LinkReason::None, 15)};
    m.countExchange(read, retried);

    // The digits the controller sent, and a scaled value to 6 significant digits.
    const double row1[] = {25.5, kNoValue};
    const double row2[] = {kNoValue,
                           SerialLink::parseValueField(reinterpret_cast<const uint8_t*>("79.99"))};
    const double row3[] = {2.0 / 3.0, kNoValue};
    m.countRow(1000, row1, true);
    m.countRow(1003, row3, false);
    m.countRow(1005, row2, true);
    EXPECT_EQ(jsonNumber(row3[0]), "0.666667");
    m.recordWriteFailures = 2;
    m.mqttSent = 7;
    m.mqttDropped = 3;
    m.mqttConnected = true;
    m.mqttConnectFailures = 4;
    text = metricsText(m);
    for (const char* line : {
             "# TYPE tervo_channel_value gauge\n",
             "tervo_channel_value{work=\"w\\\"1\",channel=\"炉温\",index=\"0\"} NaN\n",
             "tervo_channel_value{work=\"w\\\"1\",channel=\"设定\",index=\"1\"} 79.99\n",
             "tervo_channel_last_good_reading_timestamp_seconds{work=\"w\\\"1\",channel=\"炉温\","
             "index=\"0\"} 1003\n",
             "tervo_channel_last_good_reading_timestamp_seconds{work=\"w\\\"1\",channel=\"设定\","
             "index=\"1\"} 1005\n",
             "# TYPE tervo_port_exchanges_total counter\n",
             "tervo_port_exchanges_total{port=\"COM1\"} 3\n",
             "tervo_exchange_failures_total{port=\"COM1\",address=\"3\",reason=\"bad_block_check\"}"
             " 1\n"
             "tervo_exchange_failures_total{port=\"COM1\",address=\"3\",reason=\"no_reply\"} 1\n",
             "tervo_exchange_round_trip_seconds_bucket{port=\"COM1\",le=\"0.02\"} 2\n"
             "tervo_exchange_round_trip_seconds_bucket{port=\"COM1\",le=\"0.05\"} 2\n"
             "tervo_exchange_round_trip_seconds_bucket{port=\"COM1\",le=\"0.1\"} 3\n",
             "tervo_exchange_round_trip_seconds_sum{port=\"COM1\"} 0.1\n"
             "tervo_exchange_round_trip_seconds_count{port=\"COM1\"} 3\n",
             "tervo_port_exchanges_total{port=\"COM2\"} 3\n",
             "tervo_port_failures_total{port=\"COM1\",status=\"no_value\"} 1\n",
             "tervo_port_failures_total{port=\"COM2\",status=\"no_reply\"} 1\n",
             "tervo_port_failures_total{port=\"COM2\",status=\"refused\"} 1\n",
             "tervo_rows_recorded_total{work=\"w\\\"1\"} 2\n",
             "tervo_record_write_failures_total{work=\"w\\\"1\"} 2\n",
             "tervo_mqtt_messages_sent_total 7\n",
             "tervo_mqtt_messages_dropped_total 3\n",
             "# TYPE tervo_mqtt_connected gauge\ntervo_mqtt_connected 1\n",
             "# TYPE tervo_mqtt_connect_failures_total counter\n"
             "tervo_mqtt_connect_failures_total 4\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
}

TEST(Publish, BrokerUrlsAndListenAddresses) {
    auto t = parseMqttUrl("mqtt://broker.plant");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->tls);
    EXPECT_EQ(t->host, "broker.plant");
    EXPECT_EQ(t->port, 1883);
    EXPECT_EQ(t->user, "");
    EXPECT_FALSE(t->hasPassword);

    t = parseMqttUrl("mqtts://op%40line:p%3Ass@10.0.0.5:18883/");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->tls);
    EXPECT_EQ(t->user, "op@line");
    EXPECT_EQ(t->password, "p:ss");
    EXPECT_TRUE(t->hasPassword);
    EXPECT_EQ(t->host, "10.0.0.5");
    EXPECT_EQ(t->port, 18883);
    EXPECT_EQ(parseMqttUrl("mqtts://h")->port, 8883);
    EXPECT_EQ(parseMqttUrl("mqtt://[::1]:1884")->host, "::1");
    EXPECT_EQ(parseMqttUrl("mqtt://u@h")->user, "u");

    for (const char* bad :
         {"", "http://h", "mqtt://", "mqtt://h:", "mqtt://h:0", "mqtt://h:65536", "mqtt://h:12x",
          "mqtt://:pw@h", "mqtt://u:%zz@h", "mqtt://u:%4@h", "mqtt://[::1", "mqtt://h/x"}) {
        EXPECT_FALSE(parseMqttUrl(bad)) << bad;
    }

    auto a = parseListenAddress("127.0.0.1:9570");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 9570);
    a = parseListenAddress("9600");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1") << "loopback unless told otherwise";
    EXPECT_EQ(a->port, 9600);
    a = parseListenAddress("[::1]:9571");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "::1");
    EXPECT_EQ(a->port, 9571);
    EXPECT_EQ(parseListenAddress("0.0.0.0:80")->host, "0.0.0.0");
    for (const char* bad : {"", "host", "[::1]", "h:", ":9570", "h:99999", "h:-1"}) {
        EXPECT_FALSE(parseListenAddress(bad)) << bad;
    }
}
